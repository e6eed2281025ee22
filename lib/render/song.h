#pragma once
// A KV file as the player walks it: the order list, the rows of every pattern by number,
// and every sample turned back into its original order, its loop with it.
//
//   stored sample   byte j = original byte length - 1 - j
//   stored loop     loopStart, loopEnd: offsets into the stored data, both 0xFFFF: none
//   played loop     original bytes length - loopEnd up to (not including) length - loopStart
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/convert_module.h"
#include "kvformat/kv_format.h"
#include "kvread/kv_reader.h"
#include "modin/mod_header.h"

// No longer file is one the player can play: the largest KV file a conversion writes, or a
// module so long that its length gives more patterns than a KV file holds, even beside
// 31 samples of the longest length. A reader can stop there (a device, say, never ends).
inline constexpr std::int64_t LONGEST_CONVERTIBLE_MODULE =
    MOD_HEADER_SIZE + (MAX_PATTERN_CHUNKS + 1) * PATTERN_SIZE - 1 +
    std::int64_t{SAMPLE_SLOTS} * MAX_SAMPLE_LENGTH;
inline constexpr std::int64_t MAX_PLAYABLE_FILE_SIZE =
    MAX_KV_FILE_SIZE > LONGEST_CONVERTIBLE_MODULE ? MAX_KV_FILE_SIZE : LONGEST_CONVERTIBLE_MODULE;

struct SongSample {
    std::vector<std::int8_t> data;  // original order; empty when the file has no chunk
    std::int32_t loopStart = 0;     // original offsets; loopEnd 0 when it does not loop
    std::int32_t loopEnd = 0;

    bool loops() const { return loopEnd > loopStart; }
    std::int32_t length() const { return static_cast<std::int32_t>(data.size()); }
};

struct Song {
    std::vector<int> orders;                     // pattern numbers, in song order
    std::vector<std::vector<KvRow>> patterns;    // pattern n at index n, 64 rows each
    std::array<SongSample, SAMPLE_SLOTS + 1> samples{};  // 1..31; 0 is never played
};

Song songFromKvFile(const KvFile& file);

// The stored loop fields turned back into original offsets: {0, 0} when the fields say
// no loop, or describe none that lies inside the sample.
struct PlayedLoop {
    std::int32_t start = 0;
    std::int32_t end = 0;
};
PlayedLoop playedLoop(std::int32_t length, std::uint16_t storedStart, std::uint16_t storedEnd);

// A file given to the player: a KV file, read by the strict reader, or a MOD module,
// converted in memory by the converter. `problem` says why it cannot be played, in words
// that follow the file's name.
struct SongLoad {
    enum class Source { Kv, Module, Neither } source = Source::Neither;
    Song song;
    std::string problem;  // empty when the song loaded
};

// `namedKv`: the file's name says KV, so a file without the magic is a damaged KV file
// rather than something else. `options` is how a module is converted.
SongLoad loadSong(std::span<const std::uint8_t> bytes, bool namedKv, ConvertOptions options = {});
