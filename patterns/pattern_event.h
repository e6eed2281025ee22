#pragma once
// Pattern cells as they come from a MOD file, and the events of a KV pattern payload.
//
// A MOD cell is four bytes b0 b1 b2 b3:
//   period     = (b0 & 0x0F) << 8 | b1          0..4095
//   instrument = (b0 & 0xF0) | b2 >> 4          0..255 (only 0..31 name a sample)
//   effect     = b2 & 0x0F,  param = b3
//
// A KV payload holds, for each of the 64 rows, four channel slots then four global slots.
// A slot is the byte EV_EMPTY or a six-byte event:
//   code(1) arg(1) value(2, LE) volumeA(1) volumeB(1)
// Channels 1 and 2 put their volume in volumeB, channels 3 and 4 in volumeA.
#include <cstdint>

inline constexpr std::uint8_t EV_EMPTY = 0;
inline constexpr std::uint8_t EV_TONE_PORTA = 4;
inline constexpr std::uint8_t EV_BREAK = 6;
inline constexpr std::uint8_t EV_SPEED = 8;
inline constexpr std::uint8_t EV_CHAN_80 = 0x80;  // note without instrument
inline constexpr std::uint8_t EV_CHAN_81 = 0x81;
inline constexpr std::uint8_t EV_CHAN_82 = 0x82;  // note with instrument and volume
inline constexpr std::uint8_t EV_CHAN_83 = 0x83;
inline constexpr std::uint8_t EV_CHAN_87 = 0x87;

inline constexpr int CHANNEL_COUNT = 4;
inline constexpr int ROWS_PER_PATTERN = 64;
inline constexpr int GLOBAL_SLOTS = 4;
inline constexpr int CELL_SIZE = 4;
inline constexpr int EVENT_SIZE = 6;
// Most a row can take: four channel events, a speed and a break, two empty slots.
inline constexpr int MAX_ROW_BYTES = CHANNEL_COUNT * EVENT_SIZE + 2 * EVENT_SIZE + 2;
inline constexpr int MAX_PAYLOAD_SIZE = ROWS_PER_PATTERN * MAX_ROW_BYTES;  // 2432

// Periods of 90 and below are not notes the KV engine can play; they leave the current
// frequency as it is. 3538968 is the engine's clock, not the usual 3546895.
inline constexpr std::int32_t FREQ_MIN_PERIOD = 90;
inline constexpr std::int32_t FREQ_DIVIDEND = 3538968;

// The `arg` of an event that carries a note but no instrument.
inline constexpr std::uint8_t ARG_NO_INSTRUMENT = 255;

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

struct PatternEvent {
    std::uint8_t code = EV_EMPTY;
    std::uint8_t arg = 0;
    std::uint16_t value = 0;
    std::uint8_t volumeA = 0;
    std::uint8_t volumeB = 0;
};

struct ChannelState {
    std::int16_t volume = 32;
    std::int16_t period = 428;
};

PatternCell decodeCell(const std::uint8_t* bytes);
