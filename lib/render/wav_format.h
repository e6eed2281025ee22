#pragma once
// A WAV file of 16-bit PCM. Every number little-endian:
//
//   0   "RIFF"   4   file size - 8 (4)      8  "WAVE"
//   12  "fmt "   16  16 (4)   20  1, PCM (2)   22  channels (2)   24  rate (4)
//       28  rate x block size (4)   32  block size = channels x 2 (2)   34  16 bits (2)
//   36  "data"   40  data size (4)          44  the frames, channels interleaved
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

inline constexpr std::size_t WAV_HEADER_SIZE = 44;
inline constexpr int WAV_BITS_PER_SAMPLE = 16;
// The RIFF sizes are 32-bit: the data of one file stays below 4 GiB.
inline constexpr std::uint64_t WAV_MAX_DATA_SIZE = 0xFFFFFFFFull - (WAV_HEADER_SIZE - 8);

// The header for `frames` frames; nothing when they would not fit a WAV file.
std::optional<std::array<std::uint8_t, WAV_HEADER_SIZE>> wavHeader(int channels, std::int32_t rate,
                                                                   std::int64_t frames);

// The samples as the data chunk holds them, two bytes each, low byte first.
void appendSamplesLE16(std::span<const std::int16_t> samples, std::vector<std::uint8_t>& out);
