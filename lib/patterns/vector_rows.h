#pragma once
// The pattern translation a row at a time in vector registers, one channel a lane: where
// the processor has AVX-512 with byte compression, in that form; where it has AVX2 only,
// in a form of its own that stores the row's slots one by one (chosen once at run time).
// Both apply the same rule table (patterns/cell_rules.h) as the plain translator, which
// every other machine takes and which the tests hold them against.
#include <cstdint>

#include "patterns/pattern_translator.h"

// Whether this machine takes the vector form.
bool vectorRowsAvailable();

// Whether this machine has AVX2, for the second vector form.
bool avx2RowsAvailable();

// Each row is written with one 64-byte store: the payload needs this much room past its
// fullest end.
inline constexpr int VECTOR_ROW_SPARE = 64;

// The 64 rows of one pattern from `state` into `out`; returns the payload's end and
// leaves in `state` what the plain translator leaves. `sampleVolumes` holds the volume of
// samples 0..31 (ModHeader.samples). Call only where vectorRowsAvailable().
std::uint8_t* translateRowsVector(TranslatorState& state, const std::int32_t* sampleVolumes,
                                  const std::uint8_t* patternBytes, std::uint8_t* out);

// The same in the AVX2 form (8-byte stores, within VECTOR_ROW_SPARE); with `facts`, also
// each row's facts, moving `memories` (both or neither). Call only where avx2RowsAvailable().
std::uint8_t* translateRowsAvx2Form(TranslatorState& state, const std::int32_t* sampleVolumes,
                                    const std::uint8_t* patternBytes, std::uint8_t* out,
                                    PatternFacts* facts = nullptr, FactMemories* memories = nullptr);
