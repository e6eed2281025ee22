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
// The kinds counted: the effect numbers, and the extended commands apart by what they do
// (each of them to a musician is an effect of its own), and F00, which sets no tempo.
inline constexpr int KIND_PATTERN_LOOP = MOD_EFFECT_COUNT;        // E6x
inline constexpr int KIND_PATTERN_DELAY = MOD_EFFECT_COUNT + 1;   // EEx
inline constexpr int KIND_FILTER = MOD_EFFECT_COUNT + 2;          // E0x
inline constexpr int KIND_FINE_SLIDE = MOD_EFFECT_COUNT + 3;      // E1x, E2x
inline constexpr int KIND_GLISSANDO = MOD_EFFECT_COUNT + 4;       // E3x
inline constexpr int KIND_WAVEFORM = MOD_EFFECT_COUNT + 5;        // E4x, E7x
inline constexpr int KIND_SET_FINETUNE = MOD_EFFECT_COUNT + 6;    // E5x
inline constexpr int KIND_EXTENDED_PANNING = MOD_EFFECT_COUNT + 7;  // E8x
inline constexpr int KIND_RETRIGGER = MOD_EFFECT_COUNT + 8;       // E9x
inline constexpr int KIND_FINE_VOLUME = MOD_EFFECT_COUNT + 9;     // EAx, EBx
inline constexpr int KIND_NOTE_CUT = MOD_EFFECT_COUNT + 10;       // ECx
inline constexpr int KIND_NOTE_DELAY = MOD_EFFECT_COUNT + 11;     // EDx
inline constexpr int KIND_INVERT_LOOP = MOD_EFFECT_COUNT + 12;    // EFx
inline constexpr int KIND_SPEED_ZERO = MOD_EFFECT_COUNT + 13;     // F00
inline constexpr int UNPLAYED_KIND_COUNT = MOD_EFFECT_COUNT + 14;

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

// The kind a cell's effect is counted as: its effect number, or for the extended commands
// and F00 their own.
int unplayedKind(const PatternCell& cell);

// The MOD effect number a kind belongs to: 14 for the extended commands, 15 for F00.
int effectOfKind(int kind);

// What each kind is, in a musician's words, for messages: "vibrato", "tremolo" ...
const char* effectName(int kind);
// The name with the effect's number as a tracker shows it ("panning (8)"); the extended
// commands and F00 name themselves.
std::string effectLabel(int kind);
