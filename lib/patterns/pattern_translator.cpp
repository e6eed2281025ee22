#include "patterns/pattern_translator.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/byte_order.h"
#include "patterns/cell_rules.h"
#include "patterns/vector_rows.h"

namespace {

using namespace cellrules;

// `chosen` where `condition` holds, else `other`, by masks: compilers turn a plain `?:` on
// cell data into a branch often enough to matter.
template <typename T>
T pick(bool condition, T chosen, T other) {
    auto mask = static_cast<T>(-static_cast<T>(condition));
    return static_cast<T>((chosen & mask) | (other & ~mask));
}

// The volume slid by a volume-slide parameter: down by the low nibble when it is set, else
// up by the high nibble, 2.5 a unit, rounded to the nearest integer with halves to the even
// neighbour, within 0..FULL_VOLUME. Computed on twice the volume, where every step is an
// integer, and bounded before the halving (which keeps the order), so that no branch
// depends on the parameter: every cell computes this, whatever its effect.
std::int16_t slidVolume(std::int16_t volume, std::int32_t param) {
    std::int32_t up = param >> 4;
    std::int32_t down = param & 0x0F;
    std::int32_t downSet = -static_cast<std::int32_t>(down != 0);  // all bits or none
    std::int32_t twice = 2 * volume + ((5 * up & ~downSet) | (-5 * down & downSet));
    twice = std::clamp<std::int32_t>(twice, 0, 2 * FULL_VOLUME);
    std::int32_t half = twice >> 1;
    return static_cast<std::int16_t>(half + (twice & half & 1));  // a half to the even one
}

// A SlotRule as masks (all bits or none), so that applying it is AND and OR on values the
// cell always computes: no branch, whose misprediction costs more than the whole cell.
struct MaskedRule {
    std::uint8_t code = EV_EMPTY;
    std::uint8_t size = EMPTY_SLOT_SIZE;
    std::uint8_t argValue = 0;        // 0 or ARG_NO_INSTRUMENT
    std::uint8_t instrumentArg = 0;   // masks of the cell's instrument and the porta arg
    std::uint8_t portaArg = 0;
    bool setsPortaSpeed = false;
    bool special = false;             // any of the fields below that the common cell has not
    bool breaksRow = false;
    bool setsSpeed = false;
    std::int16_t cellPeriod = 0;      // mask of the cell's period; the channel's otherwise
    std::int16_t keepVolume = 0;      // masks of the channel volume's four sources
    std::int16_t sampleVolume = 0;
    std::int16_t halfParam = 0;
    std::int16_t slidVolume = 0;
    std::int16_t showKept = 0;        // masks of the event volume's two sources
    std::int16_t showSample = 0;
    std::int16_t pitchStep = 0;
};

constexpr std::int16_t ALL = -1;
constexpr std::uint8_t ALL_BYTE = 0xFF;

constexpr MaskedRule masked(const EffectRow& effect, const SlotRule& rule) {
    MaskedRule m;
    m.code = rule.code;
    m.size = static_cast<std::uint8_t>(rule.code == EV_EMPTY ? EMPTY_SLOT_SIZE : EVENT_SIZE);
    m.argValue = rule.arg == Arg::NoInstrument ? ARG_NO_INSTRUMENT : std::uint8_t{0};
    m.instrumentArg = rule.arg == Arg::Instrument ? ALL_BYTE : std::uint8_t{0};
    m.portaArg = rule.arg == Arg::PortaSpeed ? ALL_BYTE : std::uint8_t{0};
    m.setsPortaSpeed = rule.arg == Arg::PortaSpeed;
    m.breaksRow = effect.breaksRow;
    m.setsSpeed = effect.setsSpeed;
    m.cellPeriod = rule.takesPeriod ? ALL : 0;
    m.keepVolume = rule.kept == Kept::Unchanged ? ALL : 0;
    m.sampleVolume = rule.kept == Kept::Sample ? ALL : 0;
    m.halfParam = rule.kept == Kept::HalfParam ? ALL : 0;
    m.slidVolume = rule.kept == Kept::Slid ? ALL : 0;
    m.showKept = rule.shown == Shown::Kept ? ALL : 0;
    m.showSample = rule.shown == Shown::Sample ? ALL : 0;
    m.pitchStep = effect.pitchStep;
    m.special = rule.kept == Kept::Slid || effect.pitchStep != 0 || m.setsPortaSpeed || effect.breaksRow ||
                effect.setsSpeed;
    return m;
}

// Indexed by effect x 4 + case.
constexpr std::array<MaskedRule, EFFECTS.size() * 4> MASKED_RULES = [] {
    std::array<MaskedRule, EFFECTS.size() * 4> table{};
    for (std::size_t effect = 0; effect < EFFECTS.size(); ++effect) {
        for (std::size_t slot = 0; slot < 4; ++slot) {
            table[effect * 4 + slot] = masked(EFFECTS[effect], EFFECTS[effect].slots[slot]);
        }
    }
    return table;
}();

// The frequency of a period a pitch slide left anywhere in 16 bits, or 0 for none.
std::uint16_t frequencyOfSlidPeriod(std::int16_t period) {
    if (period >= 0 && period < CELL_PERIODS) return FREQUENCY_OF_PERIOD[static_cast<std::size_t>(period)];
    return period > FREQ_MIN_PERIOD ? static_cast<std::uint16_t>(FREQ_DIVIDEND / period) : std::uint16_t{0};
}

// Instruments 32..255 only occur in damaged modules; there is no sample, so silence.
std::int16_t sampleVolume(const ModHeader& header, std::int16_t instrument) {
    bool named = instrument >= 0 && instrument <= SAMPLE_COUNT;
    std::int16_t volume = header.samples[named ? static_cast<std::size_t>(instrument) : 0].volume;
    return pick(named, volume, std::int16_t{0});
}

std::uint8_t* writeEvent(std::uint8_t* out, const PatternEvent& event) {
    out[0] = event.code;
    out[1] = event.arg;
    writeLE16(out + 2, event.value);
    out[4] = event.volumeA;
    out[5] = event.volumeB;
    return out + EVENT_SIZE;
}

// One cell's slot at `out`, and the memories it moves; returns the end of the slot. The
// cell's row of the rule table is applied without a branch that depends on the cell: the
// effects of real songs change from cell to cell too often for a branch predictor. Works on
// a state of its own, not the translator's, so that the compiler can keep it in registers
// while the payload bytes (which may alias anything) are written.
// Inlined into each of the four channel calls (compilers otherwise keep one copy and pay a
// call per cell).
[[gnu::always_inline]] inline std::uint8_t* translateCellInto(TranslatorState& translation, const ModHeader& header,
                                                             int channelNumber, const PatternCell& cell,
                                                             std::uint8_t* out) {
    // Every cell moves the shared frequency, whatever slot it ends as.
    std::int32_t noteFrequency = FREQUENCY_OF_PERIOD[static_cast<std::size_t>(cell.period)];
    std::int32_t frequency = pick(noteFrequency != 0, noteFrequency, translation.frequency);

    std::size_t hasNote = cell.period != 0;
    std::size_t hasInstrument = cell.instrument != 0;
    const MaskedRule& rule = MASKED_RULES[static_cast<std::size_t>(cell.effect) * 4 + hasInstrument * 2 + hasNote];
    ChannelState& state = translation.channels[static_cast<std::size_t>(channelNumber - 1)];
    auto param = static_cast<std::int16_t>(cell.param);

    std::int16_t sample = sampleVolume(header, cell.instrument);
    auto volume = static_cast<std::int16_t>((state.volume & rule.keepVolume) | (sample & rule.sampleVolume) |
                                            (static_cast<std::int16_t>(param / 2) & rule.halfParam));
    auto period = static_cast<std::int16_t>((cell.period & rule.cellPeriod) | (state.period & ~rule.cellPeriod));
    // The effects with more to do than the table says: one branch on the effect, which
    // spares every other cell their work.
    if (rule.special) {
        volume = static_cast<std::int16_t>(volume | (slidVolume(state.volume, param) & rule.slidVolume));
        // A pitch slide moves the period it was given, with 16-bit wrap, and the
        // frequency follows it; for every other effect the step is 0.
        period = static_cast<std::int16_t>(period + rule.pitchStep * param);
        std::int32_t slidFrequency = frequencyOfSlidPeriod(period);
        frequency = pick((rule.pitchStep != 0) & (slidFrequency != 0), slidFrequency, frequency);
        translation.lastPortaSpeed = pick(rule.setsPortaSpeed & (param != 0), param, translation.lastPortaSpeed);
        bool speed = rule.setsSpeed & (param >= SPEED_PARAM_MIN) & (param <= SPEED_PARAM_MAX);
        translation.rowSpeed = pick(speed, static_cast<std::int16_t>(param * SPEED_SCALE), translation.rowSpeed);
        translation.rowBreak = translation.rowBreak | rule.breaksRow;
    }
    state.volume = volume;
    state.period = period;
    translation.frequency = frequency;
    auto shown = static_cast<std::int16_t>((volume & rule.showKept) | (sample & rule.showSample));

    // The whole event is written even for an empty slot, whose later bytes the next slot
    // overwrites; only its size tells the two apart.
    PatternEvent event;
    event.code = rule.code;
    event.arg = static_cast<std::uint8_t>(rule.argValue | (cell.instrument & rule.instrumentArg) |
                                          ((translation.lastPortaSpeed / 2) & rule.portaArg));
    event.value = static_cast<std::uint16_t>(frequency);
    // Channels 1 and 2 carry the volume in the event's last byte, 3 and 4 in the one
    // before it: read as one little-endian word, the volume times 256 or the volume itself.
    auto volumeByte = static_cast<std::uint8_t>(shown);
    if (channelNumber <= 2) {
        event.volumeB = volumeByte;
    } else {
        event.volumeA = volumeByte;
    }
    writeEvent(out, event);
    return out + rule.size;
}

// The four global slots a row ends with: its speed, its break, then empty slots.
std::uint8_t* rowTailInto(const TranslatorState& translation, std::uint8_t* out) {
    std::uint8_t* end = out + GLOBAL_SLOTS * EMPTY_SLOT_SIZE;
    if (translation.rowSpeed != NO_ROW_SPEED) {
        PatternEvent speed;
        speed.code = EV_SPEED;
        speed.value = static_cast<std::uint16_t>(translation.rowSpeed);
        out = writeEvent(out, speed);
        end += EVENT_SIZE - EMPTY_SLOT_SIZE;
    }
    if (translation.rowBreak) {
        PatternEvent rowBreakEvent;
        rowBreakEvent.code = EV_BREAK;
        out = writeEvent(out, rowBreakEvent);
        end += EVENT_SIZE - EMPTY_SLOT_SIZE;
    }
    // The empty slots that complete the row, as one store of four (there are at most four;
    // the bytes past `end` are the next row's to overwrite, or the payload's spare room).
    static_assert(GLOBAL_SLOTS * EMPTY_SLOT_SIZE == 4 && EV_EMPTY == 0);
    const std::uint32_t emptySlots = 0;
    std::memcpy(out, &emptySlots, sizeof emptySlots);
    return end;
}

void startRowOf(TranslatorState& translation) {
    translation.rowSpeed = NO_ROW_SPEED;
    translation.rowBreak = false;
}

// Most cells of a real song are all zeros: an empty slot that changes nothing.
std::uint8_t* cellInto(TranslatorState& translation, const ModHeader& header, int channelNumber,
                       const std::uint8_t* cellBytes, std::uint8_t* out) {
    std::uint32_t cellWord;
    std::memcpy(&cellWord, cellBytes, sizeof cellWord);
    if (cellWord == 0) {
        *out = EV_EMPTY;
        return out + EMPTY_SLOT_SIZE;
    }
    return translateCellInto(translation, header, channelNumber, decodeCell(cellBytes), out);
}

}  // namespace

void PatternTranslator::startRow() { startRowOf(state_); }

std::span<const std::uint8_t> PatternTranslator::translatePattern(const std::uint8_t* patternBytes,
                                                                  PatternFacts* facts) {
    bool avx512 = vectorRowsAvailable() && facts == nullptr;
    if (!avx2RowsAvailable() && !avx512) return translatePatternPlain(patternBytes, facts);
    if (!avx512) return translatePatternAvx2(patternBytes, facts);
    static_assert(PAYLOAD_SPARE >= VECTOR_ROW_SPARE);
    // Looked up fresh for each pattern: 32 stores, and the header may have changed.
    for (std::size_t k = 0; k <= SAMPLE_COUNT; ++k) sampleVolumes_[k] = header_.samples[k].volume;
    std::uint8_t* end = translateRowsVector(state_, sampleVolumes_.data(), patternBytes, payload_.data());
    return {payload_.data(), static_cast<std::size_t>(end - payload_.data())};
}

std::span<const std::uint8_t> PatternTranslator::translatePatternAvx2(const std::uint8_t* patternBytes,
                                                                      PatternFacts* facts) {
    static_assert(PAYLOAD_SPARE >= VECTOR_ROW_SPARE);
    // Looked up fresh for each pattern: 32 stores, and the header may have changed.
    for (std::size_t k = 0; k <= SAMPLE_COUNT; ++k) sampleVolumes_[k] = header_.samples[k].volume;
    std::uint8_t* end = translateRowsAvx2Form(state_, sampleVolumes_.data(), patternBytes, payload_.data(), facts,
                                              facts != nullptr ? &memories_ : nullptr);
    return {payload_.data(), static_cast<std::size_t>(end - payload_.data())};
}

namespace {

// What one cell of the cell-by-cell form tells the row's facts: `after` is the translation
// past the cell.
void noteCell(RowTranslation& row, int lane, const std::uint8_t* cellBytes, const TranslatorState& after) {
    PatternCell cell = decodeCell(cellBytes);
    auto bit = std::uint32_t{1} << lane;
    bool ownNote = FREQUENCY_OF_PERIOD[static_cast<std::size_t>(cell.period)] != 0;
    bool slides = EFFECTS[static_cast<std::size_t>(cell.effect)].pitchStep != 0 &&
                  frequencyOfSlidPeriod(after.channels[static_cast<std::size_t>(lane)].period) != 0;
    if (ownNote) row.ownNote |= bit;
    if (ownNote || slides) row.gave |= bit;
    if (cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE) row.porta |= bit;
    row.frequencies[static_cast<std::size_t>(lane)] = after.frequency;
}

}  // namespace

std::span<const std::uint8_t> PatternTranslator::translatePatternPlain(const std::uint8_t* patternBytes,
                                                                       PatternFacts* facts) {
    TranslatorState translation = state_;
    std::uint8_t* out = payload_.data();
    const std::uint8_t* row = patternBytes;
    if (facts != nullptr) facts->playedRows = ROWS_PER_PATTERN;
    for (int rowNumber = 0; rowNumber < ROWS_PER_PATTERN; ++rowNumber) {
        startRowOf(translation);
        if (facts != nullptr) {
            // Cell after cell, with what the facts need of each.
            RowTranslation told;
            told.frequencyBefore = translation.frequency;
            for (int lane = 0; lane < CHANNEL_COUNT; ++lane) {
                const std::uint8_t* cell = row + lane * CELL_SIZE;
                out = cellInto(translation, header_, lane + 1, cell, out);
                noteCell(told, lane, cell, translation);
            }
            out = rowTailInto(translation, out);
            std::uint64_t memoryBits = rowMemoryBits(row, told, memories_);
            for (int lane = 0; lane < CHANNEL_COUNT; ++lane) {
                facts->keys[static_cast<std::size_t>(rowNumber * CHANNEL_COUNT + lane)] =
                    static_cast<std::uint16_t>(cellKey(row + lane * CELL_SIZE) | memoryBits >> (16 * lane));
            }
            endRow(*facts, rowNumber, translation.rowSpeed == NO_ROW_SPEED ? 0 : translation.rowSpeed / SPEED_SCALE,
                   translation.rowBreak);
            row += CHANNEL_COUNT * CELL_SIZE;
            continue;
        }
        // One call per channel, so that each one's volume byte place is known when compiled.
        static_assert(CHANNEL_COUNT == 4);
        out = cellInto(translation, header_, 1, row, out);
        out = cellInto(translation, header_, 2, row + CELL_SIZE, out);
        out = cellInto(translation, header_, 3, row + 2 * CELL_SIZE, out);
        out = cellInto(translation, header_, 4, row + 3 * CELL_SIZE, out);
        out = rowTailInto(translation, out);
        row += CHANNEL_COUNT * CELL_SIZE;
    }
    state_ = translation;
    return {payload_.data(), static_cast<std::size_t>(out - payload_.data())};
}

CellSlot PatternTranslator::translateCell(int channelNumber, const PatternCell& cell) {
    std::array<std::uint8_t, EVENT_SIZE> scratch{};
    std::uint8_t* end = translateCellInto(state_, header_, channelNumber, cell, scratch.data());
    CellSlot slot;
    slot.size = static_cast<std::size_t>(end - scratch.data());
    std::copy_n(scratch.begin(), slot.size, slot.bytes.begin());
    return slot;
}

std::span<const std::uint8_t> PatternTranslator::rowTail() {
    std::uint8_t* end = rowTailInto(state_, rowTail_.data());
    return {rowTail_.data(), static_cast<std::size_t>(end - rowTail_.data())};
}
