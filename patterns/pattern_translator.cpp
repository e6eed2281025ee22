#include "patterns/pattern_translator.h"

#include <algorithm>
#include <array>

#include "common/byte_order.h"

std::int16_t PatternTranslator::sampleVolume(std::int16_t instrument) const {
    // Instruments 32..255 only occur in damaged modules; there is no sample, so silence.
    if (instrument < 0 || instrument > SAMPLE_COUNT) return 0;
    return header_.samples[static_cast<std::size_t>(instrument)].volume;
}

void PatternTranslator::updateFrequency(std::int32_t period) {
    if (period > FREQ_MIN_PERIOD) state_.frequency = FREQ_DIVIDEND / period;
}

void PatternTranslator::startRow() {
    state_.rowSpeed = NO_ROW_SPEED;
    state_.rowBreak = false;
}

std::span<const std::uint8_t> PatternTranslator::translatePattern(const std::uint8_t* patternBytes) {
    payloadSize_ = 0;
    const std::uint8_t* cellBytes = patternBytes;
    for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
        startRow();
        for (int channelNumber = 1; channelNumber <= CHANNEL_COUNT; ++channelNumber) {
            appendCell(channelNumber, decodeCell(cellBytes));
            cellBytes += CELL_SIZE;
        }
        appendRowTail();
    }
    return {payload_.data(), payloadSize_};
}

// The cell's bytes go where the next slot of the pattern would, and the pattern being built
// is left as it was.
CellSlot PatternTranslator::translateCell(int channelNumber, const PatternCell& cell) {
    std::size_t start = payloadSize_;
    appendCell(channelNumber, cell);
    CellSlot slot;
    slot.size = payloadSize_ - start;
    std::copy_n(payload_.begin() + static_cast<std::ptrdiff_t>(start), slot.size, slot.bytes.begin());
    payloadSize_ = start;
    return slot;
}

std::span<const std::uint8_t> PatternTranslator::rowTail() {
    std::size_t start = payloadSize_;
    appendRowTail();
    std::size_t size = payloadSize_ - start;
    payloadSize_ = start;
    return {payload_.data() + start, size};
}

void PatternTranslator::appendCell(int channelNumber, const PatternCell& cell) {
    // Every cell moves the shared frequency, whatever slot it ends as.
    updateFrequency(cell.period);
    if (cell.period == 0 && cell.effect == EFFECT_NONE) {
        appendEmpty();  // an instrument without note or effect is dropped
        return;
    }
    switch (cell.effect) {
        case EFFECT_NONE: plainNote(channelNumber, cell); break;
        case EFFECT_PORTA_UP:
        case EFFECT_PORTA_DOWN: slidePitch(channelNumber, cell); break;
        case EFFECT_TONE_PORTA: tonePortamento(cell); break;
        case EFFECT_VIBRATO:
        case EFFECT_TONE_PORTA_VOLUME_SLIDE:
        case EFFECT_VIBRATO_VOLUME_SLIDE:
        case EFFECT_TREMOLO:
        case EFFECT_SAMPLE_OFFSET:
        case EFFECT_POSITION_JUMP:
        case EFFECT_EXTENDED: passOver(channelNumber, cell); break;
        case EFFECT_VOLUME_SLIDE: slideVolume(channelNumber, cell); break;
        case EFFECT_SET_VOLUME: setVolume(channelNumber, cell); break;
        case EFFECT_PATTERN_BREAK: patternBreak(channelNumber, cell); break;
        case EFFECT_SET_SPEED: setSpeed(channelNumber, cell); break;
        case EFFECT_UNUSED_8:
        default: appendEmpty(); break;  // effect 8 has no meaning the KV engine knows
    }
}

//  instrument  slot        arg   volume          memories
//  0           EV_NOTE  255   0               period
//  1..255      EV_NOTE_INSTRUMENT  inst  sample volume   period, volume
void PatternTranslator::plainNote(int channelNumber, const PatternCell& cell) {
    ChannelState& state = channel(channelNumber);
    state.period = static_cast<std::int16_t>(cell.period);
    if (cell.instrument == 0) {
        appendChannelEvent(EV_NOTE, ARG_NO_INSTRUMENT, channelNumber, 0);
    } else {
        state.volume = sampleVolume(cell.instrument);
        appendChannelEvent(EV_NOTE_INSTRUMENT, static_cast<std::uint8_t>(cell.instrument), channelNumber,
                           state.volume);
    }
}

// Effects the KV engine does not play keep their note and instrument.
//  instrument  period  slot        arg   volume          memories
//  0           not 0   EV_NOTE_PASSED  0     0               period
//  0           0       EV_EMPTY
//  1..255      not 0   EV_NOTE_INSTRUMENT  inst  sample volume   period, volume
//  1..255      0       EV_INSTRUMENT  inst  sample volume   volume
void PatternTranslator::passOver(int channelNumber, const PatternCell& cell) {
    ChannelState& state = channel(channelNumber);
    if (cell.instrument == 0) {
        if (cell.period == 0) {
            appendEmpty();
            return;
        }
        state.period = static_cast<std::int16_t>(cell.period);
        appendChannelEvent(EV_NOTE_PASSED, 0, channelNumber, 0);
        return;
    }
    state.volume = sampleVolume(cell.instrument);
    std::uint8_t code = EV_INSTRUMENT;
    if (cell.period != 0) {
        state.period = static_cast<std::int16_t>(cell.period);
        code = EV_NOTE_INSTRUMENT;
    }
    appendChannelEvent(code, static_cast<std::uint8_t>(cell.instrument), channelNumber,
                       state.volume);
}

void PatternTranslator::appendRowTail() {
    int slots = 0;
    if (state_.rowSpeed != NO_ROW_SPEED) {
        PatternEvent speed;
        speed.code = EV_SPEED;
        speed.value = static_cast<std::uint16_t>(state_.rowSpeed);
        appendEvent(speed);
        ++slots;
    }
    if (state_.rowBreak) {
        PatternEvent rowBreakEvent;
        rowBreakEvent.code = EV_BREAK;
        appendEvent(rowBreakEvent);
        ++slots;
    }
    for (; slots < GLOBAL_SLOTS; ++slots) appendEmpty();
}

void PatternTranslator::appendEmpty() { payload_[payloadSize_++] = EV_EMPTY; }

void PatternTranslator::appendEvent(const PatternEvent& event) {
    std::uint8_t* out = payload_.data() + payloadSize_;
    out[0] = event.code;
    out[1] = event.arg;
    writeLE16(out + 2, event.value);
    out[4] = event.volumeA;
    out[5] = event.volumeB;
    payloadSize_ += EVENT_SIZE;
}

void PatternTranslator::appendChannelEvent(std::uint8_t code, std::uint8_t arg, int channelNumber,
                                           std::int16_t volume) {
    PatternEvent event;
    event.code = code;
    event.arg = arg;
    event.value = static_cast<std::uint16_t>(state_.frequency);
    // The engine mixes channels 1 and 2 on one side and 3 and 4 on the other; the volume
    // byte sits in the half of the word that side reads.
    auto volumeByte = static_cast<std::uint8_t>(volume);
    if (channelNumber <= 2) {
        event.volumeB = volumeByte;
    } else {
        event.volumeA = volumeByte;
    }
    appendEvent(event);
}
