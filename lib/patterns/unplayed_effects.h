#pragma once
// Which MOD effects the KV engine does not play: the converter keeps the cell's note and
// instrument but nothing of the effect. A musician is told how many cells of each kind a
// conversion passed over; kvinfo --mod shows where they are.
#include <array>
#include <cstdint>
#include <string>

#include "patterns/cell_rules.h"
#include "patterns/pattern_event.h"

inline constexpr int MOD_EFFECT_COUNT = 16;
// The kinds counted: the effect numbers, and apart from the other extended commands the
// two that change the song's timing.
inline constexpr int KIND_PATTERN_LOOP = MOD_EFFECT_COUNT;       // E6x
inline constexpr int KIND_PATTERN_DELAY = MOD_EFFECT_COUNT + 1;  // EEx
inline constexpr int UNPLAYED_KIND_COUNT = MOD_EFFECT_COUNT + 2;

// True when nothing of the cell's effect reaches the KV file, by its effect's row of the
// rule table. Without a branch on the effect: counted for every cell of every pattern,
// where the effects of a real song change too often for a branch predictor.
inline bool isUnplayedEffect(const PatternCell& cell) {
    using cellrules::Unplayed;
    Unplayed when = cellrules::EFFECTS[static_cast<std::size_t>(cell.effect)].unplayed;
    bool withParameter = cell.param != 0;
    bool instrumentNote = (cell.period != 0) & (cell.instrument != 0);
    bool outsideSpeeds = (cell.param < SPEED_PARAM_MIN) | (cell.param > SPEED_PARAM_MAX);
    return (when == Unplayed::Always) | ((when == Unplayed::WithParameter) & withParameter) |
           ((when == Unplayed::OnInstrumentNote) & withParameter & instrumentNote) |
           ((when == Unplayed::OutsideSpeeds) & outsideSpeeds);
}

// The kind a cell's effect is counted as: its effect number, or for E6x and EEx their own.
int unplayedKind(const PatternCell& cell);

// What each kind is, in a musician's words, for messages: "vibrato", "tremolo" ...
const char* effectName(int kind);
// The name with the effect's number as a tracker shows it ("panning (8)"); E6x and EEx
// name themselves.
std::string effectLabel(int kind);
