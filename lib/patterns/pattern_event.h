#pragma once
// Pattern cells as they come from a MOD file, and the events of a KV pattern payload.
//
// A MOD cell is four bytes b0 b1 b2 b3:
//   period     = (b0 & 0x0F) << 8 | b1          0..4095
//   instrument = (b0 & 0xF0) | b2 >> 4          0..255 (only 0..31 name a sample)
//   effect     = b2 & 0x0F,  param = b3
//
// Each cell becomes one slot of a KV payload (kvformat/kv_format.h); channels 1 and 2
// put their volume in volumeB, channels 3 and 4 in volumeA.
#include <cstdint>

#include "kvformat/kv_format.h"

inline constexpr int CELL_SIZE = 4;

enum ModEffect : std::int16_t {
    EFFECT_NONE = 0,  // or arpeggio; the parameter is ignored either way
    EFFECT_PORTA_UP = 1,
    EFFECT_PORTA_DOWN = 2,
    EFFECT_TONE_PORTA = 3,
    EFFECT_VIBRATO = 4,
    EFFECT_TONE_PORTA_VOLUME_SLIDE = 5,
    EFFECT_VIBRATO_VOLUME_SLIDE = 6,
    EFFECT_TREMOLO = 7,
    EFFECT_UNUSED_8 = 8,
    EFFECT_SAMPLE_OFFSET = 9,
    EFFECT_VOLUME_SLIDE = 10,
    EFFECT_POSITION_JUMP = 11,
    EFFECT_SET_VOLUME = 12,
    EFFECT_PATTERN_BREAK = 13,
    EFFECT_EXTENDED = 14,
    EFFECT_SET_SPEED = 15,
};

struct PatternCell {
    std::int32_t period = 0;
    std::int16_t instrument = 0;
    std::int16_t effect = 0;
    std::int16_t param = 0;
};

// What each channel remembers from cell to cell; a conversion starts every channel at
// full volume on period 428 (C-2).
struct ChannelState {
    std::int16_t volume = FULL_VOLUME;
    std::int16_t period = 428;

    bool operator==(const ChannelState&) const = default;
};

// Inline: both passes over every cell (the translation and the count of unplayed effects)
// decode it, and a call that returns the record through memory cost more than the rest of
// the count.
inline PatternCell decodeCell(const std::uint8_t* bytes) {
    PatternCell cell;
    cell.period = (bytes[0] & 0x0F) << 8 | bytes[1];
    cell.instrument = static_cast<std::int16_t>((bytes[0] & 0xF0) | (bytes[2] >> 4));
    cell.effect = static_cast<std::int16_t>(bytes[2] & 0x0F);
    cell.param = bytes[3];
    return cell;
}
