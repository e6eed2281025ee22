#pragma once
// Writes a KV file front to back, chunk by chunk, in the layout of kvformat/kv_format.h.
#include <cstdint>
#include <span>

#include "kvformat/kv_format.h"
#include "kvformat/kv_layout.h"
#include "kvout/kv_sink.h"
#include "modin/mod_header.h"

// The low 16 bits of a 32-bit value, as a 16-bit field holds them: -1 and 65535 both
// give 0xFFFF. Loop offsets go through here, so a large loop value wraps, never clamps.
inline constexpr std::uint16_t low16(std::int32_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}
static_assert(low16(NO_LOOP) == KV_NO_LOOP, "a sample without a loop says so in both fields");

class KvWriter {
public:
    // With a layout, the writer records in it where each chunk goes (it must start empty).
    explicit KvWriter(KvSink& sink, KvLayout* layout = nullptr) : sink_(sink), layout_(layout) {}

    void writeFileHeader();
    // Song lengths above the 128 entries of the order table are limited to 128.
    void writeOrderChunk(const OrderList& orderList);
    void writePatternChunk(int patternNumber, std::span<const std::uint8_t> payload);
    void writeSampleChunkHeader(int sampleNumber, const SampleInfo& sample);
    // The data of the sample chunk whose header was written last.
    void writeSampleData(std::span<const std::uint8_t> data);
    // Or room for it (`count` bytes, at most a sample's), which the caller fills at once;
    // null when the sink keeps nothing (the bytes still count in the layout).
    std::uint8_t* sampleDataRoom(std::size_t count) {
        written_ += static_cast<std::int64_t>(count);
        return sink_.room(count);
    }
    void writeEndChunk();

    void flush() { sink_.flush(); }

private:
    void put(const std::uint8_t* data, std::size_t count) {
        sink_.write(data, count);
        written_ += static_cast<std::int64_t>(count);
    }

    KvSink& sink_;
    KvLayout* layout_ = nullptr;
    std::int64_t written_ = 0;  // bytes given to the sink: where the next chunk starts
};
