#pragma once
// What the translation tells the report of each cell: a key of what the cell holds, as the
// rule table sees it, and of the memories it meets (which channel gave the one shared
// frequency, where and how fast a tone portamento slides); and each row's speed and the
// rows a pattern plays up to its break. The report marks every cell from its key with one
// lookup, so what it says comes from the translation itself and nothing follows the
// memories again. Every form of the translator gives the same keys.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "modin/mod_header.h"
#include "patterns/cell_rules.h"
#include "patterns/pattern_event.h"

// A cell's key: the low ten bits from its bytes alone, the rest from the memories.
inline constexpr std::uint16_t KEY_LOW_PERIOD = 1u << 0;       // a period of 0..FREQ_MIN_PERIOD
inline constexpr std::uint16_t KEY_HIGH_INSTRUMENT = 1u << 1;  // an instrument above 31
inline constexpr std::uint16_t KEY_HIGH_PARAM = 1u << 2;       // a parameter above its effect's paramLimit
inline constexpr std::uint16_t KEY_ZERO_PARAM = 1u << 3;
inline constexpr int KEY_CASE_SHIFT = 4;    // two bits: cellrules::Case
inline constexpr int KEY_EFFECT_SHIFT = 6;  // four bits: the MOD effect
inline constexpr int KEY_CELL_BITS = 10;
// No note of its own that plays, and another channel gave the frequency it finds.
inline constexpr std::uint16_t KEY_OTHER_FREQUENCY = 1u << 10;
// A tone portamento (3): toward another note than a tracker's target; at speed 1; at an odd
// speed above 1; a 300 taking another channel's speed where a tracker keeps its own.
inline constexpr std::uint16_t KEY_PORTA_OTHER_TARGET = 1u << 11;
inline constexpr std::uint16_t KEY_PORTA_NEVER_MOVES = 1u << 12;
inline constexpr std::uint16_t KEY_PORTA_ODD_SPEED = 1u << 13;
inline constexpr std::uint16_t KEY_PORTA_SHARED_SPEED = 1u << 14;
inline constexpr int KEY_PORTA_SHIFT = 11;

inline constexpr int CELLS_PER_PATTERN = ROWS_PER_PATTERN * CHANNEL_COUNT;

struct PatternFacts {
    std::array<std::uint16_t, CELLS_PER_PATTERN> keys{};  // row x 4 + channel - 1
    std::array<std::uint8_t, ROWS_PER_PATTERN> speeds{};  // the row's speed cell, 1..31 (the last), 0 for none
    std::uint8_t playedRows = ROWS_PER_PATTERN;           // rows 0 up to and with the first break

    bool operator==(const PatternFacts&) const = default;
};

// The key bits of a cell's bytes alone.
inline std::uint16_t cellKey(const std::uint8_t* cell) {
    std::uint32_t effect = cell[2] & 0x0Fu;
    std::uint32_t period = (cell[0] & 0x0Fu) << 8 | cell[1];
    std::uint32_t instrument = (cell[0] & 0xF0u) | cell[2] >> 4;
    std::uint32_t param = cell[3];
    std::uint32_t which = std::uint32_t{instrument != 0} << 1 | std::uint32_t{period != 0};
    std::uint32_t key = effect << KEY_EFFECT_SHIFT | which << KEY_CASE_SHIFT;
    key |= param == 0 ? KEY_ZERO_PARAM : 0u;
    key |= param > cellrules::EFFECTS[effect].paramLimit ? KEY_HIGH_PARAM : 0u;
    key |= instrument > SAMPLE_COUNT ? KEY_HIGH_INSTRUMENT : 0u;
    key |= period <= FREQ_MIN_PERIOD ? KEY_LOW_PERIOD : 0u;
    return static_cast<std::uint16_t>(key);
}

inline constexpr int NO_CHANNEL_YET = CHANNEL_COUNT;  // no channel has given the frequency yet

// The memories the keys follow beyond the translator's own, from row to row and from one
// pattern to the next, in file order as the translation goes.
struct FactMemories {
    std::int32_t frequencyOwner = NO_CHANNEL_YET;
    std::int32_t portaOwner = NO_CHANNEL_YET;  // the channel whose 3xy set the last speed
    std::int16_t lastPortaSpeed = -1;
    std::array<std::int16_t, CHANNEL_COUNT> ownPortaSpeed{-1, -1, -1, -1};
    std::array<std::int32_t, CHANNEL_COUNT> portaTargets{};  // a tracker's, as a frequency; 0 none

    bool operator==(const FactMemories&) const = default;
};

// What a form of the translator tells of one row it has written: masks (bit k for channel
// k + 1) of the channels whose cell gave the shared frequency (a note above the lowest
// period, or a pitch slide to one), of those whose cell holds such a note, and of those
// whose effect is a tone portamento (3 or 5); for those rows, the shared frequency before
// the row and after each channel's cell.
struct RowTranslation {
    std::uint32_t gave = 0;
    std::uint32_t ownNote = 0;
    std::uint32_t porta = 0;
    std::int32_t frequencyBefore = 0;
    std::array<std::int32_t, CHANNEL_COUNT> frequencies;  // set only where porta is
};

namespace rowfacts {

constexpr int ownerBefore(std::uint32_t gave, int lane, int before) {
    std::uint32_t earlier = gave & ((1u << lane) - 1u);
    int highest = -1;
    for (int k = 0; k < CHANNEL_COUNT; ++k) {
        if ((earlier >> k & 1u) != 0) highest = k;
    }
    return highest >= 0 ? highest : before;
}

// By the owner before the row and the row's `gave` mask: the row's four keys' bit for the
// channels whose cell finds the frequency another channel gave last (those with a note of
// their own are taken out after).
inline constexpr std::array<std::array<std::uint64_t, 16>, CHANNEL_COUNT + 1> OTHER_OWNER = [] {
    std::array<std::array<std::uint64_t, 16>, CHANNEL_COUNT + 1> table{};
    for (int before = 0; before <= CHANNEL_COUNT; ++before) {
        for (std::uint32_t gave = 0; gave < 16; ++gave) {
            std::uint64_t bits = 0;
            for (int lane = 0; lane < CHANNEL_COUNT; ++lane) {
                int owner = ownerBefore(gave, lane, before);
                if (owner != NO_CHANNEL_YET && owner != lane) bits |= std::uint64_t{KEY_OTHER_FREQUENCY} << (16 * lane);
            }
            table[static_cast<std::size_t>(before)][gave] = bits;
        }
    }
    return table;
}();

// A key bit in each lane of a mask, as four 16-bit words.
inline constexpr std::array<std::uint64_t, 16> LANES_OF_MASK = [] {
    std::array<std::uint64_t, 16> table{};
    for (std::uint32_t mask = 0; mask < 16; ++mask) {
        for (int lane = 0; lane < CHANNEL_COUNT; ++lane) {
            if ((mask >> lane & 1u) != 0) table[mask] |= std::uint64_t{0xFFFF} << (16 * lane);
        }
    }
    return table;
}();

inline constexpr std::array<int, 16> HIGHEST_LANE = [] {
    std::array<int, 16> table{};
    for (std::uint32_t mask = 0; mask < 16; ++mask) table[mask] = ownerBefore(mask, CHANNEL_COUNT, -1);
    return table;
}();

// The tone portamentos' key bits of a row, four 16-bit words.
std::uint64_t portaBits(const std::uint8_t* rowBytes, const RowTranslation& row, FactMemories& memories);

}  // namespace rowfacts

// The memory key bits of one row of `rowBytes` (16 bytes, channel 1 first), four 16-bit
// words with channel 1 lowest; moves `memories`.
inline std::uint64_t rowMemoryBits(const std::uint8_t* rowBytes, const RowTranslation& row, FactMemories& memories) {
    std::uint64_t bits = rowfacts::OTHER_OWNER[static_cast<std::size_t>(memories.frequencyOwner)][row.gave & 15u] &
                         ~rowfacts::LANES_OF_MASK[row.ownNote & 15u];
    if (row.porta != 0) [[unlikely]] bits |= rowfacts::portaBits(rowBytes, row, memories);
    if (row.gave != 0) memories.frequencyOwner = rowfacts::HIGHEST_LANE[row.gave & 15u];
    return bits;
}

// The end of row `row`: its speed (1..31, 0 for none) and whether it breaks.
inline void endRow(PatternFacts& facts, int row, std::int32_t speed, bool breaks) {
    facts.speeds[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(speed);
    if (breaks && facts.playedRows > row + 1) facts.playedRows = static_cast<std::uint8_t>(row + 1);
}

// What a whole translation leaves for the report: the file's patterns as read, back to
// back, and each one's facts, in file order.
struct TranslationFacts {
    std::unique_ptr<std::uint8_t[]> store;  // left unset until the patterns are read into it
    std::span<const std::uint8_t> patterns;
    std::vector<PatternFacts> rows;

    // Room for `patternCount` patterns, to be read into `store`.
    void reserve(int patternCount);
};
