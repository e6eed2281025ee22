#pragma once
// Writes a KV file front to back. Every number is little-endian; nothing is aligned.
//
//   file header   "Mus1" 10 07 00                                    7 bytes
//   chunk frame   type(1) chunkSize(4, whole chunk) headerSize(2)
//   orders   2    frame, entryCount(2), entryCount bytes             headerSize 9
//   pattern  3    frame, payloadSize(2), number(1), rows(2)=64, 8(1), payload
//                                                                    headerSize 13
//   sample   1    frame, length(4), number(1), loopStart(2), loopEnd(2), data reversed
//                                                                    headerSize 16
//   end      0    the single type byte, last in the file
#include <cstdint>
#include <span>

#include "kvout/kv_sink.h"
#include "modin/mod_header.h"

inline constexpr std::uint8_t CHUNK_END = 0;
inline constexpr std::uint8_t CHUNK_SAMPLE = 1;
inline constexpr std::uint8_t CHUNK_ORDERS = 2;
inline constexpr std::uint8_t CHUNK_PATTERN = 3;

inline constexpr std::uint16_t KV_HEADER_SIZE = 7;
inline constexpr std::uint16_t ORDER_HEADER_SIZE = 9;
inline constexpr std::uint16_t PATTERN_HEADER_SIZE = 13;
inline constexpr std::uint16_t SAMPLE_HEADER_SIZE_KV = 16;
inline constexpr std::uint16_t KV_ROW_COUNT = 64;
inline constexpr std::uint8_t KV_FORMAT_BYTE = 0x10;   // constant after the magic
inline constexpr std::uint8_t KV_PATTERN_BYTE = 8;     // constant closing a pattern header

// The low 16 bits of a 32-bit value, as a 16-bit field holds them: -1 and 65535 both
// give 0xFFFF. Loop offsets go through here, so a large loop value wraps, never clamps.
inline std::uint16_t low16(std::int32_t value) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

class KvWriter {
public:
    explicit KvWriter(KvSink& sink) : sink_(sink) {}

    void writeFileHeader();
    // Song lengths above the 128 entries of the order table are limited to 128.
    void writeOrderChunk(const OrderList& orderList);
    void writePatternChunk(int patternNumber, std::span<const std::uint8_t> payload);
    void writeSampleChunkHeader(int sampleNumber, const SampleInfo& sample);
    // The data of the sample chunk whose header was written last.
    void writeSampleData(std::span<const std::uint8_t> data);
    void writeEndChunk();

    void flush() { sink_.flush(); }

private:
    KvSink& sink_;
};
