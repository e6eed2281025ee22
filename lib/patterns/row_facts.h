#pragma once
// What the translation knows of each row that its bytes do not show: which channel gave
// the one shared frequency, where each channel's tone portamento slides and at what speed.
// The report marks its cells from these beside what the cells hold, so that what it says
// comes from the translation itself and no second pass follows the memories again.
// Every form of the translator hands rowFacts the same few values of each row it writes.
#include <array>
#include <cstdint>

#include "patterns/pattern_event.h"

inline constexpr int NO_CHANNEL_YET = CHANNEL_COUNT;  // no channel has given the frequency yet

// One row; each mask has bit k for channel k + 1.
struct RowFacts {
    std::uint8_t speed = 0;             // the row's speed, 1..31 (its last speed cell's), 0 for none
    std::uint8_t breaks = 0;            // 1 when a cell of the row breaks the pattern
    std::uint8_t otherFrequency = 0;    // no note of its own that plays, and another channel gave the frequency last
    std::uint8_t portaOtherTarget = 0;  // a tone portamento (3) toward another note than a tracker's target
    std::uint8_t portaNeverMoves = 0;   // 3 at speed 1
    std::uint8_t portaOddSpeed = 0;     // 3 at an odd speed above 1
    std::uint8_t portaSharedSpeed = 0;  // 300 taking another channel's speed where a tracker keeps its own

    bool operator==(const RowFacts&) const = default;
};
using PatternFacts = std::array<RowFacts, ROWS_PER_PATTERN>;

// The memories the facts follow beyond the translator's own, from row to row and from one
// pattern to the next, in file order as the translation goes.
struct FactMemories {
    std::int32_t frequencyOwner = NO_CHANNEL_YET;
    std::int32_t portaOwner = NO_CHANNEL_YET;    // the channel whose 3xy set the last speed
    std::int16_t lastPortaSpeed = -1;
    std::array<std::int16_t, CHANNEL_COUNT> ownPortaSpeed{-1, -1, -1, -1};
    std::array<std::int32_t, CHANNEL_COUNT> portaTargets{};  // a tracker's, as a frequency; 0 none

    bool operator==(const FactMemories&) const = default;
};

// What a form of the translator tells of one row it has written: masks of the channels
// whose cell gave the shared frequency (a note above the lowest period, or a pitch slide
// to one) and whose cell holds such a note, of those whose effect is a tone portamento
// (3 or 5), the row's speed and break, and the shared frequency before the row and after
// each channel's cell.
struct RowTranslation {
    std::uint32_t gave = 0;
    std::uint32_t ownNote = 0;
    std::uint32_t porta = 0;
    std::int32_t speed = 0;
    bool breaks = false;
    std::int32_t frequencyBefore = 0;
    std::array<std::int32_t, CHANNEL_COUNT> frequencies{};
};

// The facts of one row of `rowBytes` (16 bytes, channel 1 first), moving `memories`.
RowFacts rowFacts(const std::uint8_t* rowBytes, const RowTranslation& row, FactMemories& memories);
