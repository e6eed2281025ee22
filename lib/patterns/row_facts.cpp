#include "patterns/row_facts.h"

#include "modin/mod_header.h"

namespace rowfacts {

// The tone portamentos of a row, channel by channel: a tracker slides toward the channel's
// last tone-portamento note, the KV file toward the one shared frequency, whichever note
// of any channel gave it last; and a tracker keeps each channel's speed, the KV file one.
std::uint64_t portaBits(const std::uint8_t* rowBytes, const RowTranslation& row, FactMemories& memories) {
    std::uint64_t bits = 0;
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
        std::uint32_t key = 0;
        if (speed == 1) key |= KEY_PORTA_NEVER_MOVES;
        if (speed > 1 && speed % 2 == 1) key |= KEY_PORTA_ODD_SPEED;
        std::int16_t& own = memories.ownPortaSpeed[static_cast<std::size_t>(lane)];
        if (param == 0 && memories.portaOwner != NO_CHANNEL_YET && memories.portaOwner != lane &&
            own != memories.lastPortaSpeed) {
            key |= KEY_PORTA_SHARED_SPEED;
        }
        if (otherTarget) key |= KEY_PORTA_OTHER_TARGET;
        if (param != 0) {
            memories.lastPortaSpeed = param;
            memories.portaOwner = lane;
            own = param;
        }
        bits |= std::uint64_t{key} << (16 * lane);
    }
    return bits;
}

}  // namespace rowfacts

void TranslationFacts::reserve(int patternCount) {
    auto patternsHeld = static_cast<std::size_t>(patternCount > 0 ? patternCount : 0);
    // Not zeroed: every byte is read from the module before any is looked at.
    store.reset(new std::uint8_t[patternsHeld * static_cast<std::size_t>(PATTERN_SIZE)]);
    patterns = {store.get(), patternsHeld * static_cast<std::size_t>(PATTERN_SIZE)};
    rows.resize(patternsHeld);
}
