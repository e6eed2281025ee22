#pragma once
// lib/modin: the MOD side: the header's records, its reader and the module source.
//
// The part of a MOD module the converter keeps. File layout (words big-endian):
//
//   offset  size      field
//   0       20        song title                                   skipped
//   20      31 x 30   sample headers, sample 1 first:
//                       +0 name[22]  +22 length (words)  +24 finetune
//                       +25 volume 0..64  +26 loop start (words)  +28 loop length (words)
//   950     1         song length                                  OrderList.songLength
//   951     1         restart position                             skipped
//   952     128       order table                                  OrderList.orders
//   1080    4         tag, "M.K." or "FLT4"
//   1084    1024 x n  patterns, then the sample data back to back
#include <array>
#include <cstddef>
#include <cstdint>

#include "kvformat/kv_format.h"

inline constexpr std::size_t MOD_TITLE_SIZE = 20;  // at offset 0
inline constexpr std::int64_t SAMPLE_HEADERS_OFFSET = 20;
inline constexpr std::int64_t SAMPLE_HEADER_SIZE = 30;
// Offsets inside one sample header.
inline constexpr std::size_t SAMPLE_NAME_SIZE = 22;  // at its start
inline constexpr std::size_t SAMPLE_LENGTH_FIELD = 22;
inline constexpr std::size_t SAMPLE_FINETUNE_FIELD = 24;  // its low nibble
inline constexpr std::size_t SAMPLE_VOLUME_FIELD = 25;
inline constexpr std::size_t SAMPLE_LOOP_START_FIELD = 26;
inline constexpr std::size_t SAMPLE_LOOP_LENGTH_FIELD = 28;
inline constexpr std::int64_t SONG_LENGTH_OFFSET = 950;
inline constexpr std::int64_t RESTART_OFFSET = 951;
inline constexpr std::int64_t ORDER_TABLE_OFFSET = 952;
inline constexpr std::int64_t MOD_TAG_OFFSET = 1080;
inline constexpr std::int64_t MOD_TAG_SIZE = 4;
inline constexpr std::int64_t MOD_HEADER_SIZE = 1084;
inline constexpr std::int64_t PATTERN_SIZE = 1024;

inline constexpr int SAMPLE_COUNT = 31;  // MOD samples 1..31; record 0 is the default
inline constexpr int ORDER_TABLE_SIZE = 128;
static_assert(SAMPLE_COUNT == SAMPLE_SLOTS && ORDER_TABLE_SIZE == MAX_ORDER_ENTRIES,
              "a KV file has room for every sample and song position of a module");
// The largest length word a KV sample chunk can hold; longer samples refuse the module.
inline constexpr std::int32_t MAX_SAMPLE_WORD = MAX_SAMPLE_LENGTH / 2;
inline constexpr std::int16_t DEFAULT_VOLUME = FULL_VOLUME;  // record 0: events without instrument

// Both loop fields of a sample without a loop.
inline constexpr std::int32_t NO_LOOP = -1;

// One sample header as the file holds it, nothing converted.
struct ModSampleFields {
    std::array<std::uint8_t, SAMPLE_NAME_SIZE> name{};
    std::uint16_t lengthWord = 0;      // length in words
    std::uint8_t finetune = 0;         // the whole byte; the low nibble is the finetune
    std::uint8_t volume = 0;           // 0..64 in a sound module
    std::uint16_t loopStartWord = 0;   // in words
    std::uint16_t loopLengthWord = 0;  // in words; 1 (or both words 0): no loop
};

// The MOD header as the file holds it, every field: what the converter keeps (ModHeader)
// and what only the reports show are both taken from this one record.
struct ModFileHeader {
    std::array<std::uint8_t, MOD_TITLE_SIZE> title{};
    std::array<ModSampleFields, SAMPLE_COUNT + 1> samples{};  // samples 1..31; record 0 unused
    std::uint8_t songLength = 0;
    std::uint8_t restart = 0;
    std::array<std::uint8_t, ORDER_TABLE_SIZE> orders{};
    std::array<std::uint8_t, MOD_TAG_SIZE> tag{};
};

struct SampleInfo {
    std::int32_t length = 0;     // bytes
    std::int16_t volume = 0;     // MOD volume halved: 0..32 (up to 127 in damaged files)
    std::int32_t loopEnd = 0;    // offsets into the reversed data: one past the loop's end
    std::int32_t loopStart = 0;  // and the loop's first byte
};

struct OrderList {
    std::int16_t songLength = 0;                        // 0..255 as read
    std::array<std::int16_t, ORDER_TABLE_SIZE> orders{};  // 0..255 as read
};

struct ModHeader {
    std::array<SampleInfo, SAMPLE_COUNT + 1> samples{};
    OrderList orderList;
    std::int16_t patternCount = 0;
    // The patterns the whole order table names, its highest entry + 1: as many as a tracker
    // saves, and where it puts the sample data. Only the reports look at it.
    std::int16_t namedPatterns = 0;
    // The order list is a slice of the song (keepPositions): only the patterns it names
    // are written, under new numbers.
    bool slice = false;
    // Bit k set: sample k has data and a loop that runs past its end (a damaged module;
    // the loop is converted as it stands).
    std::uint32_t loopsOutsideData = 0;

    ModHeader() { samples[0].volume = DEFAULT_VOLUME; }
};
