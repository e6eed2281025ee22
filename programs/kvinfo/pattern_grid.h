#pragma once
// One pattern of a checked KV file as a grid of its 64 rows, 79 columns wide: the row, a
// column per channel (kind letter, note or frequency, instrument, volume), and a narrow
// column for the row's speed and break, under a legend of the kinds.
#include <string>

#include "kvinfo/text_style.h"
#include "kvread/kv_reader.h"

std::string drawPatternGrid(const std::string& name, const KvPatternChunk& pattern,
                            const TextStyle& style);
