// The effects the KV engine plays: pitch slides, tone portamento, volume slide, set
// volume, pattern break and set speed. Each cell gives exactly one slot; a slide moves its
// value by one step per cell, since the engine renders effects once per row.
#include <algorithm>

#include "patterns/pattern_translator.h"

namespace {

constexpr std::int16_t VOLUME_SLIDE_MAX = FULL_VOLUME;

// Half of `twice`, rounded to the nearest integer with halves to the even neighbour.
// The volume slide works in steps of 2.5, so twice the result is always an integer and
// this is exact where a float rounding would depend on the rounding mode.
std::int32_t halveRoundingToEven(std::int32_t twice) {
    std::int32_t floorHalf = (twice >= 0) ? twice / 2 : -((1 - twice) / 2);
    bool isHalf = (twice - 2 * floorHalf) != 0;
    return (isHalf && (floorHalf % 2 != 0)) ? floorHalf + 1 : floorHalf;
}

std::uint8_t instrumentArg(const PatternCell& cell) {
    return static_cast<std::uint8_t>(cell.instrument);
}

}  // namespace

//  instrument  period  code        arg   volume              channel period
//  0           not 0   EV_NOTE_INSTRUMENT  255   0                   := period
//  0           0       EV_NOTE_PASSED  0     sample volume of 0  unchanged
//  1..255      any     EV_NOTE_INSTRUMENT  inst  sample volume       := period (even 0)
// then the channel period slides, with 16-bit wrap, and gives the frequency if above 90.
void PatternTranslator::slidePitch(int channelNumber, const PatternCell& cell) {
    ChannelState& state = channel(channelNumber);
    std::uint8_t code = EV_NOTE_INSTRUMENT;
    std::uint8_t arg = 0;
    std::int16_t volume = 0;
    if (cell.instrument == 0 && cell.period != 0) {
        arg = ARG_NO_INSTRUMENT;
        state.period = static_cast<std::int16_t>(cell.period);
    } else if (cell.instrument == 0) {
        code = EV_NOTE_PASSED;
        volume = sampleVolume(0);
    } else {
        arg = instrumentArg(cell);
        volume = sampleVolume(cell.instrument);
        state.period = static_cast<std::int16_t>(cell.period);
    }
    std::int32_t step = (cell.effect == EFFECT_PORTA_UP) ? -cell.param : cell.param;
    state.period = static_cast<std::int16_t>(state.period + step);
    updateFrequency(state.period);
    appendChannelEvent(code, arg, channelNumber, volume);
}

// The target is the current frequency; instrument and channel memories are left alone.
void PatternTranslator::tonePortamento(const PatternCell& cell) {
    std::int16_t speed = state_.lastPortaSpeed;
    if (cell.param != 0) {
        speed = cell.param;
        state_.lastPortaSpeed = cell.param;
    }
    PatternEvent event;
    event.code = EV_TONE_PORTA;
    event.arg = static_cast<std::uint8_t>(speed / 2);  // -1 (never set) gives 0
    event.value = static_cast<std::uint16_t>(state_.frequency);
    appendEvent(event);
}

//  instrument  period  code        arg   channel period  channel volume
//  0           not 0   EV_INSTRUMENT  255   := period       slid
//  0           0       EV_VOLUME  0     unchanged       slid
//  1..255      not 0   EV_NOTE_INSTRUMENT  inst  := period       := sample volume, no slide
//  1..255      0       EV_INSTRUMENT  inst  unchanged       slid
void PatternTranslator::slideVolume(int channelNumber, const PatternCell& cell) {
    ChannelState& state = channel(channelNumber);
    std::uint8_t code = EV_INSTRUMENT;
    std::uint8_t arg = instrumentArg(cell);
    bool slide = true;
    if (cell.instrument == 0) {
        if (cell.period != 0) {
            arg = ARG_NO_INSTRUMENT;
            state.period = static_cast<std::int16_t>(cell.period);
        } else {
            code = EV_VOLUME;
        }
    } else if (cell.period != 0) {
        code = EV_NOTE_INSTRUMENT;
        state.period = static_cast<std::int16_t>(cell.period);
        state.volume = sampleVolume(cell.instrument);
        slide = false;
    }
    if (slide) {
        // Down by the low nibble when it is set, else up by the high nibble, 2.5 a unit.
        std::int32_t up = cell.param >> 4;
        std::int32_t down = cell.param & 0x0F;
        std::int32_t twice = (down == 0) ? 2 * state.volume + 5 * up : 2 * state.volume - 5 * down;
        std::int32_t slid = std::clamp<std::int32_t>(halveRoundingToEven(twice), 0, VOLUME_SLIDE_MAX);
        state.volume = static_cast<std::int16_t>(slid);
    }
    appendChannelEvent(code, arg, channelNumber, state.volume);
}

//  instrument  period  code        arg   channel period
//  0           not 0   EV_NOTE_INSTRUMENT  255   := period
//  0           0       EV_VOLUME  0     unchanged
//  1..255      any     EV_NOTE_INSTRUMENT  inst  := period (even 0)
// The volume is the parameter halved, with no bound at 32; the sample is not consulted.
void PatternTranslator::setVolume(int channelNumber, const PatternCell& cell) {
    ChannelState& state = channel(channelNumber);
    state.volume = static_cast<std::int16_t>(cell.param / 2);
    std::uint8_t code = EV_NOTE_INSTRUMENT;
    std::uint8_t arg = instrumentArg(cell);
    if (cell.instrument == 0 && cell.period != 0) {
        arg = ARG_NO_INSTRUMENT;
        state.period = static_cast<std::int16_t>(cell.period);
    } else if (cell.instrument == 0) {
        code = EV_VOLUME;
    } else {
        state.period = static_cast<std::int16_t>(cell.period);
    }
    appendChannelEvent(code, arg, channelNumber, state.volume);
}

// The KV engine breaks to row 0 of the next pattern, so the target row is dropped.
void PatternTranslator::patternBreak(int channelNumber, const PatternCell& cell) {
    state_.rowBreak = true;
    noteWithRowFlag(channelNumber, cell);
}

void PatternTranslator::setSpeed(int channelNumber, const PatternCell& cell) {
    if (cell.param >= SPEED_PARAM_MIN && cell.param <= SPEED_PARAM_MAX) {
        state_.rowSpeed = static_cast<std::int16_t>(cell.param * SPEED_SCALE);
    }
    noteWithRowFlag(channelNumber, cell);
}

//  instrument  period  slot        arg   volume          memories
//  any         0       EV_EMPTY                          none
//  0           not 0   EV_NOTE  255   0               period
//  1..255      not 0   EV_NOTE_INSTRUMENT  inst  sample volume   period, volume
void PatternTranslator::noteWithRowFlag(int channelNumber, const PatternCell& cell) {
    if (cell.period == 0) {
        appendEmpty();
        return;
    }
    plainNote(channelNumber, cell);
}
