#pragma once
// What a checked KV file holds: the figures a summary shows, as text for a person and as
// JSON members for a tool.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kvformat/kv_layout.h"
#include "kvread/kv_reader.h"
#include "report/event_kinds.h"
#include "report/json_writer.h"
#include "report/text_style.h"

// The song as the order list plays it, from the first position to the last: each row
// lasts the current speed (6 until a speed event sets another), a break ends its pattern
// after that row, and a position naming a pattern the file lacks plays nothing.
struct SongPlay {
    std::int64_t rows = 0;
    std::int64_t speedEvents = 0;
    std::int64_t units = 0;  // 1/SPEED_UNITS_PER_SECOND seconds
    std::int64_t missingPositions = 0;
    bool operator==(const SongPlay&) const = default;
};
SongPlay playOrderList(const KvFile& file);

// What a summary shows of a pattern chunk: where it lies and its slots by kind, in the
// order of EVENT_KINDS.
struct KvPatternFigures {
    std::int64_t offset = 0;
    int number = 0;
    std::int32_t payloadSize = 0;
    std::array<int, EVENT_KINDS.size()> slots{};
    bool operator==(const KvPatternFigures&) const = default;
};

// Every figure the summary shows, worked out once from where the chunks lie and what the
// payloads hold: the layout a conversion recorded, or that of a file the strict reader
// accepted.
struct KvFigures {
    std::int64_t size = 0;
    std::vector<std::uint8_t> orders;
    std::vector<KvPatternFigures> patterns;
    std::vector<KvSamplePlace> samples;
    SongPlay play;
    bool operator==(const KvFigures&) const = default;
};
KvFigures kvFigures(const KvLayout& layout);
KvFigures kvFigures(const KvFile& file);

// "0:08.16": minutes, seconds and hundredths, truncated.
std::string durationText(std::int64_t units);

// The header block (size, song length and orders, duration, patterns, samples, sizes by
// chunk) and the tables of patterns and samples.
std::string describeKvFile(const std::string& name, const KvFile& file, const TextStyle& style);
// The header block alone, without the line that names the file: the --mod report shows
// it for the KV file the module converts to. `sizeLabel` heads the line of chunk sizes.
std::string describeKvFigures(const KvFigures& figures, const char* sizeLabel = "chunk bytes");

// The members of a file's JSON object that describe it (the caller writes "name" and
// "status").
void writeKvJson(JsonWriter& json, const KvFigures& figures);
void writeKvJson(JsonWriter& json, const KvFile& file);
