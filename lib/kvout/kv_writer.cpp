/*
 * Lays out the chunk headers in local arrays and passes them to the sink through put(), which also
 * advances the running offset. The caller sets the order: file header, orders, patterns, samples,
 * end marker, then flush() when the sink stages its bytes. With a layout, each place is recorded
 * before the chunk's put(), while written_ is still the offset of its type byte.
 */
#include "kvout/kv_writer.h"

#include <algorithm>
#include <array>

#include "common/byte_order.h"

namespace {

// `chunkSize` counts the whole chunk, these seven frame bytes included; returns where the chunk's
// own fields go on.
std::uint8_t* writeFrame(std::uint8_t* out, std::uint8_t type, std::uint32_t chunkSize,
                         std::uint16_t headerSize) {
    *out++ = type;
    out = writeLE32(out, chunkSize);
    return writeLE16(out, headerSize);
}

}  // namespace

void KvWriter::writeFileHeader() {
    std::array<std::uint8_t, KV_HEADER_SIZE> bytes;
    std::uint8_t* out = std::copy(KV_MAGIC.begin(), KV_MAGIC.end(), bytes.begin());
    *out++ = KV_FORMAT_BYTE;
    writeLE16(out, KV_HEADER_SIZE);
    put(bytes.data(), bytes.size());
}

void KvWriter::writeOrderChunk(const OrderList& orderList) {
    // A negative song length gives a chunk with no entries. With 3 entries the header takes 9
    // bytes (7 of frame, 2 of count) and the chunk size is 12.
    std::uint16_t entryCount = static_cast<std::uint16_t>(
        std::clamp<int>(orderList.songLength, 0, ORDER_TABLE_SIZE));
    std::array<std::uint8_t, KV_ORDER_HEADER_SIZE + ORDER_TABLE_SIZE> bytes;
    std::uint8_t* out = writeFrame(bytes.data(), CHUNK_ORDERS, entryCount + KV_ORDER_HEADER_SIZE,
                                   KV_ORDER_HEADER_SIZE);
    out = writeLE16(out, entryCount);
    for (std::size_t i = 0; i < entryCount; ++i) {
        *out++ = static_cast<std::uint8_t>(orderList.orders[i]);
    }
    if (layout_ != nullptr) layout_->orders.assign(bytes.data() + KV_ORDER_HEADER_SIZE, out);
    put(bytes.data(), static_cast<std::size_t>(out - bytes.data()));
}

void KvWriter::writePatternChunk(int patternNumber, std::span<const std::uint8_t> payload) {
    // The size field has 16 bits; 64 rows of 8 slots at 6 bytes make 3072 bytes at most, which
    // fits.
    auto payloadSize = static_cast<std::uint16_t>(payload.size());
    std::array<std::uint8_t, KV_PATTERN_HEADER_SIZE> bytes;
    std::uint8_t* out = writeFrame(bytes.data(), CHUNK_PATTERN,
                                   std::uint32_t{payloadSize} + KV_PATTERN_HEADER_SIZE,
                                   KV_PATTERN_HEADER_SIZE);
    out = writeLE16(out, payloadSize);
    *out++ = static_cast<std::uint8_t>(patternNumber);
    out = writeLE16(out, KV_ROW_COUNT);
    *out = KV_PATTERN_BYTE;
    if (layout_ != nullptr) {
        // payloads.size() is this payload's start only until the insert below.
        layout_->patterns.push_back({written_, patternNumber, payloadSize, layout_->payloads.size()});
        layout_->payloads.insert(layout_->payloads.end(), payload.begin(), payload.end());
    }
    put(bytes.data(), bytes.size());
    put(payload.data(), payload.size());
}

void KvWriter::writeSampleChunkHeader(int sampleNumber, const SampleInfo& sample) {
    // The chunk size below already counts the data, so exactly this many bytes must follow before
    // the next chunk.
    auto length = static_cast<std::uint32_t>(sample.length);
    std::array<std::uint8_t, KV_SAMPLE_HEADER_SIZE> bytes;
    std::uint8_t* out = writeFrame(bytes.data(), CHUNK_SAMPLE, length + KV_SAMPLE_HEADER_SIZE,
                                   KV_SAMPLE_HEADER_SIZE);
    out = writeLE32(out, length);
    *out++ = static_cast<std::uint8_t>(sampleNumber);
    // The KV engine wants the start first, although SampleInfo keeps the end first.
    out = writeLE16(out, low16(sample.loopStart));
    writeLE16(out, low16(sample.loopEnd));
    if (layout_ != nullptr) {
        layout_->samples.push_back({written_, sampleNumber, static_cast<std::int32_t>(length),
                                    low16(sample.loopStart), low16(sample.loopEnd)});
    }
    put(bytes.data(), bytes.size());
}

void KvWriter::writeSampleData(std::span<const std::uint8_t> data) {
    put(data.data(), data.size());
}

void KvWriter::writeEndChunk() {
    const std::uint8_t end = CHUNK_END;
    if (layout_ != nullptr) {
        layout_->endOffset = written_;
        layout_->size = written_ + 1;
    }
    put(&end, 1);
}
