#pragma once
// Checks one in-memory conversion against the module it was given, for the fuzz target
// and the corpus test. The KV image must pass the strict reader, and beyond that agree
// with what the module's own bytes say:
//
//   not a MOD   the tag at 1080 (missing bytes as 0) is neither "M.K." nor "FLT4"; no
//               output and no progress drawn
//   refused     a sample length word of 0x8000 or more, or a file length that gives more
//               than 256 patterns; the output is the 7-byte header alone and the progress
//               drawn is a prefix of the drawings a conversion would make
//   converted   the file length is 7 + (entries + 9) + sum(payload + 13)
//               + sum(sample length + 16) + 1; the order entries, the pattern chunks
//               0..count-1 (every row 4 channel slots and 4 global slots, allowed codes
//               only), the sample chunks with data in ascending order holding the
//               module's bytes back to front; 64 + pattern count drawings at the
//               positions the progress line shows
#include <cstdint>
#include <span>
#include <string>

#include "core/convert_module.h"

// The first disagreement found, as a sentence; empty when there is none.
std::string checkConversion(std::span<const std::uint8_t> module, const MemoryConversion& result);
