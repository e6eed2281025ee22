#pragma once
// What a checked KV file holds, as text: the summary of the whole file and the grid of
// one pattern.
#include <string>

#include "kvinfo/text_style.h"
#include "kvread/kv_reader.h"

// Song length and orders, each pattern's size and event counts, each sample's length
// and loop (as stored, and as start and length in the original sample), and the file
// size against the sum of the chunks.
std::string describeKvFile(const std::string& name, const KvFile& file, const TextStyle& style);

// One pattern as 64 rows of four channel columns (kind, instrument, frequency, nearest
// note, volume) and a column for speed and break.
std::string drawPatternGrid(const KvPatternChunk& pattern, const TextStyle& style);

// The kind of a slot as the summary and the grid name it: "80".."87", "TP", "speed",
// "break", "empty".
std::string slotKindName(std::uint8_t code);
