#include "kvout/sample_transfer.h"

#include <cstring>

namespace {

// The eight bytes of a word in the opposite order, whatever the machine's byte order.
std::uint64_t reverseWord(std::uint64_t word) {
    word = (word >> 32) | (word << 32);
    word = ((word & 0xFFFF0000FFFF0000ull) >> 16) | ((word & 0x0000FFFF0000FFFFull) << 16);
    return ((word & 0xFF00FF00FF00FF00ull) >> 8) | ((word & 0x00FF00FF00FF00FFull) << 8);
}

// Eight bytes a step: a plain byte loop (std::reverse_copy) moves about one byte a cycle,
// slower than every other pass over the data, and most of a module is sample bytes.
void reverseBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + count - k - 8, sizeof word);
        word = reverseWord(word);
        std::memcpy(out + k, &word, sizeof word);
    }
    for (; k < count; ++k) out[k] = in[count - 1 - k];
}

}  // namespace

void transferSampleData(ModSource& source, KvWriter& writer, std::int32_t length,
                        SampleBuffers& buffers) {
    auto count = static_cast<std::size_t>(length);
    source.read(buffers.readBuffer.get(), count);
    reverseBytes(buffers.readBuffer.get(), buffers.reversedBuffer.get(), count);
    writer.writeSampleData({buffers.reversedBuffer.get(), count});
}

void transferSamples(const ModHeader& header, ModSource& source, KvWriter& writer,
                     ProgressSink progress) {
    SampleBuffers buffers;  // once for all 31 samples
    // The position shown follows the lengths the header declares, not the bytes a short
    // file delivers, so it can pass 100 %.
    auto inputPosition = static_cast<std::int32_t>(source.position());
    for (int n = 1; n <= SAMPLE_COUNT; ++n) {
        progress.draw(inputPosition);
        const SampleInfo& sample = header.samples[static_cast<std::size_t>(n)];
        if (sample.length > 0) {
            writer.writeSampleChunkHeader(n, sample);
            transferSampleData(source, writer, sample.length, buffers);
        }
        inputPosition += sample.length;
    }
}
