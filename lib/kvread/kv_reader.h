#pragma once
// A strict reader of whole KV files held in memory. It accepts exactly what a conversion
// can write and names the first byte that no conversion could have written:
//
//   header   "Mus1" 10 07 00
//   orders   type 2, chunkSize = entryCount + 9, headerSize 9, entryCount <= 128, entries
//   pattern  type 3, chunkSize = payloadSize + 13, headerSize 13, payloadSize, number
//            (0, 1, 2 ... at most 256 of them), rowCount 64, the byte 8, then 64 rows of
//            4 channel slots and 4 global slots (speed first, then break, then empty)
//   sample   type 1, chunkSize = length + 16, headerSize 16, length 1..65534, number
//            (ascending within 1..31), loopStart, loopEnd, the data
//   end      the byte 0, last in the file
//
// Every number is little-endian. The reader is written from the format alone: it shares
// kvformat/kv_format.h with the writer but none of its code, so the two check each other.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kvformat/kv_format.h"
#include "kvformat/kv_layout.h"

struct KvFault {
    std::int64_t offset = 0;  // of the first wrong byte; the data's length for a cut
    std::string expected;     // what a valid file holds there
};

// The fault in words, as every program and the library's callers show it:
// "at byte 19 (0x13) expected chunk type 3 ...".
std::string faultText(const KvFault& fault);

// One slot of a payload row: code EV_EMPTY for the one-byte slot, else the six-byte event.
using KvSlot = PatternEvent;

using KvRow = std::array<KvSlot, SLOTS_PER_ROW>;  // channels 1..4, then the globals

struct KvPatternChunk {
    std::int64_t offset = 0;  // of the chunk's type byte
    int number = 0;
    std::span<const std::uint8_t> payload;
    std::vector<KvRow> rows;  // ROWS_PER_PATTERN of them
};

struct KvSampleChunk {
    std::int64_t offset = 0;  // of the chunk's type byte
    int number = 0;
    std::int32_t length = 0;
    std::uint16_t loopStart = 0;  // offsets into the reversed data, 0xFFFF both: no loop
    std::uint16_t loopEnd = 0;
    std::span<const std::uint8_t> data;  // as stored: last byte of the sample first
};

struct KvFile {
    std::vector<std::uint8_t> orders;
    std::vector<KvPatternChunk> patterns;
    std::vector<KvSampleChunk> samples;
    std::int64_t size = 0;       // of the whole file
    std::int64_t endOffset = 0;  // of the end marker
};

// The spans in the result point into `bytes`, which must outlive it.
std::variant<KvFile, KvFault> readKvFile(std::span<const std::uint8_t> bytes);

// Where the chunks of a checked file lie and its payloads: what the writer records of the
// file as it writes it.
KvLayout layoutOf(const KvFile& file);
