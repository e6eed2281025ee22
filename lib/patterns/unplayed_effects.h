#pragma once
// Which MOD effects the KV engine does not play: the converter keeps the cell's note and
// instrument but nothing of the effect. A musician is told how many cells of each kind a
// conversion passed over; kvinfo --mod shows where they are.
#include <array>
#include <cstdint>

#include "patterns/pattern_event.h"

inline constexpr int MOD_EFFECT_COUNT = 16;
using EffectCounts = std::array<std::int32_t, MOD_EFFECT_COUNT>;  // indexed by effect number

// True when nothing of the cell's effect reaches the KV file.
bool isUnplayedEffect(const PatternCell& cell);

// Adds the unplayed effects of one 1024-byte pattern to `counts`.
void countUnplayedEffects(const std::uint8_t* patternBytes, EffectCounts& counts);

// A short name of each effect, for messages: "vibrato", "tremolo" ...
const char* effectName(int effect);
