/*
 * Builds the 44-byte header of a PCM WAV file and turns samples into the bytes that follow it. The
 * header holds the data size, so the frame count must be known before the first byte is written
 * out. Samples are appended, so one vector can collect several buffers.
 */
#include "render/wav_format.h"

#include <cstring>

#include "common/byte_order.h"

namespace {

constexpr std::uint16_t WAV_FORMAT_PCM = 1;
constexpr std::uint32_t WAV_FMT_CHUNK_SIZE = 16;
constexpr int BYTES_PER_SAMPLE = WAV_BITS_PER_SAMPLE / 8;

// The array of 5 is four letters and the closing zero, which is not copied; a tag of another
// length does not compile.
std::uint8_t* writeTag(std::uint8_t* out, const char (&tag)[5]) {
    std::memcpy(out, tag, 4);
    return out + 4;
}

}  // namespace

std::optional<std::array<std::uint8_t, WAV_HEADER_SIZE>> wavHeader(int channels, std::int32_t rate,
                                                                   std::int64_t frames) {
    auto blockSize = static_cast<std::uint32_t>(channels * BYTES_PER_SAMPLE);
    auto dataSize = static_cast<std::uint64_t>(frames) * blockSize;
    // A negative count has become a huge unsigned size by now, hence its own test. The limit
    // leaves room for the 36 header bytes that the RIFF size also counts.
    if (frames < 0 || dataSize > WAV_MAX_DATA_SIZE) return std::nullopt;

    std::array<std::uint8_t, WAV_HEADER_SIZE> header{};
    std::uint8_t* out = header.data();
    out = writeTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 176400 data bytes give 176436.
    out = writeLE32(out, static_cast<std::uint32_t>(dataSize + WAV_HEADER_SIZE - 8));
    out = writeTag(out, "WAVE");
    out = writeTag(out, "fmt ");
    out = writeLE32(out, WAV_FMT_CHUNK_SIZE);
    out = writeLE16(out, WAV_FORMAT_PCM);
    out = writeLE16(out, static_cast<std::uint16_t>(channels));
    out = writeLE32(out, static_cast<std::uint32_t>(rate));
    out = writeLE32(out, static_cast<std::uint32_t>(rate) * blockSize);
    out = writeLE16(out, static_cast<std::uint16_t>(blockSize));
    out = writeLE16(out, WAV_BITS_PER_SAMPLE);
    out = writeTag(out, "data");
    writeLE32(out, static_cast<std::uint32_t>(dataSize));
    return header;
}

void appendSamplesLE16(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out) {
    std::size_t at = out.size();
    out.resize(at + samples.size() * BYTES_PER_SAMPLE);
    // Taken after the resize, which may move the vector's storage; the old size marks where the
    // new bytes begin.
    std::uint8_t* bytes = out.data() + at;
    for (std::int16_t sample : samples) {
        bytes = writeLE16(bytes, static_cast<std::uint16_t>(sample));
    }
}
