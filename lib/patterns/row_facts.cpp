#include "patterns/row_facts.h"

#include <bit>

namespace {

constexpr std::uint32_t lanesBelow(int lane) { return (1u << lane) - 1u; }

// The channel that gave the frequency last before `lane`: the highest channel below it in
// `gave`, else the one from before the row.
constexpr int ownerBefore(std::uint32_t gave, int lane, int before) {
    std::uint32_t earlier = gave & lanesBelow(lane);
    return earlier != 0 ? 31 - std::countl_zero(earlier) : before;
}

// By the owner before the row (0..3, or none) and the row's `gave` mask: the channels whose
// cell finds the frequency given last by another channel.
constexpr std::array<std::array<std::uint8_t, 16>, CHANNEL_COUNT + 1> OTHER_OWNER = [] {
    std::array<std::array<std::uint8_t, 16>, CHANNEL_COUNT + 1> table{};
    for (int before = 0; before <= CHANNEL_COUNT; ++before) {
        for (std::uint32_t gave = 0; gave < 16; ++gave) {
            std::uint8_t lanes = 0;
            for (int lane = 0; lane < CHANNEL_COUNT; ++lane) {
                int owner = ownerBefore(gave, lane, before);
                if (owner != NO_CHANNEL_YET && owner != lane) lanes = static_cast<std::uint8_t>(lanes | 1u << lane);
            }
            table[static_cast<std::size_t>(before)][gave] = lanes;
        }
    }
    return table;
}();

// The tone portamentos of a row, channel by channel: a tracker slides toward the channel's
// last tone-portamento note, the KV file toward the one shared frequency, whichever note
// of any channel gave it last; and a tracker keeps each channel's speed, the KV file one.
void portaFacts(const std::uint8_t* rowBytes, const RowTranslation& row, FactMemories& memories, RowFacts& facts) {
    for (int lane = 0; lane < CHANNEL_COUNT; ++lane) {
        std::uint32_t bit = 1u << lane;
        if ((row.porta & bit) == 0) continue;
        const std::uint8_t* cell = rowBytes + lane * CELL_SIZE;
        bool ownNote = (row.ownNote & bit) != 0;
        std::int32_t before = lane == 0 ? row.frequencyBefore : row.frequencies[static_cast<std::size_t>(lane - 1)];
        int owner = ownerBefore(row.gave, lane, memories.frequencyOwner);
        bool otherChannels = !ownNote && owner != NO_CHANNEL_YET && owner != lane;
        std::int32_t& target = memories.portaTargets[static_cast<std::size_t>(lane)];
        // Without a target of its own a tracker does not move; the KV file then slides
        // toward another channel's note, if that gave the frequency.
        bool otherTarget = !ownNote && before != 0 && (target != 0 ? target != before : otherChannels);
        if (ownNote) target = row.frequencies[static_cast<std::size_t>(lane)];
        if ((cell[2] & 0x0F) != EFFECT_TONE_PORTA) continue;
        std::int16_t param = cell[3];
        std::int16_t speed = param != 0 ? param : memories.lastPortaSpeed;
        auto laneBit = static_cast<std::uint8_t>(bit);
        if (speed == 1) facts.portaNeverMoves |= laneBit;
        if (speed > 1 && speed % 2 == 1) facts.portaOddSpeed |= laneBit;
        std::int16_t& own = memories.ownPortaSpeed[static_cast<std::size_t>(lane)];
        if (param == 0 && memories.portaOwner != NO_CHANNEL_YET && memories.portaOwner != lane &&
            own != memories.lastPortaSpeed) {
            facts.portaSharedSpeed |= laneBit;
        }
        if (otherTarget) facts.portaOtherTarget |= laneBit;
        if (param != 0) {
            memories.lastPortaSpeed = param;
            memories.portaOwner = lane;
            own = param;
        }
    }
}

}  // namespace

RowFacts rowFacts(const std::uint8_t* rowBytes, const RowTranslation& row, FactMemories& memories) {
    RowFacts facts;
    facts.speed = static_cast<std::uint8_t>(row.speed);
    facts.breaks = row.breaks ? 1 : 0;
    facts.otherFrequency = static_cast<std::uint8_t>(
        OTHER_OWNER[static_cast<std::size_t>(memories.frequencyOwner)][row.gave & 15u] & ~row.ownNote);
    if (row.porta != 0) [[unlikely]] portaFacts(rowBytes, row, memories, facts);
    if (row.gave != 0) memories.frequencyOwner = 31 - std::countl_zero(row.gave & 15u);
    return facts;
}
