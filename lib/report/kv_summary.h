#pragma once
// What a checked KV file holds: the figures a summary shows, as text for a person and as
// JSON members for a tool.
#include <cstdint>
#include <string>

#include "kvread/kv_reader.h"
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
};
SongPlay playOrderList(const KvFile& file);

// "0:08.16": minutes, seconds and hundredths, truncated.
std::string durationText(std::int64_t units);

// The header block (size, song length and orders, duration, patterns, samples, sizes by
// chunk) and the tables of patterns and samples.
std::string describeKvFile(const std::string& name, const KvFile& file, const TextStyle& style);
// The header block alone, without the line that names the file: the --mod report shows
// it for the KV file the module converts to. `sizeLabel` heads the line of chunk sizes.
std::string describeKvFigures(const KvFile& file, const char* sizeLabel = "chunk bytes");

// The members of a file's JSON object that describe it (the caller writes "name" and
// "status").
void writeKvJson(JsonWriter& json, const KvFile& file);
