#include "patterns/vector_rows.h"

#include <array>
#include <bit>
#include <cstring>

#include "common/cpu_features.h"
#include "patterns/cell_rules.h"

// Not on Windows, where GCC does not align the stack for the registers this form spills.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#include <immintrin.h>
#define KAVRIN_VECTOR_ROWS 1
#endif

namespace {

#ifdef KAVRIN_VECTOR_ROWS

using namespace cellrules;

// A row of the rule table as one 32-bit word, which a lane fetches by its cell's effect
// and case: the slot's code in the low byte, then one bit for each choice the row makes.
enum RuleBit : std::uint32_t {
    CODE_BITS = 0xFF,
    ARG_NO_INSTRUMENT_BIT = 1u << 8,
    ARG_INSTRUMENT_BIT = 1u << 9,
    ARG_PORTA_BIT = 1u << 10,  // and a parameter other than 0 becomes the last porta speed
    TAKES_PERIOD_BIT = 1u << 11,
    KEPT_SAMPLE_BIT = 1u << 12,
    KEPT_HALF_PARAM_BIT = 1u << 13,
    KEPT_SLID_BIT = 1u << 14,
    SHOWN_KEPT_BIT = 1u << 15,
    SHOWN_SAMPLE_BIT = 1u << 16,
    PITCH_DOWN_BIT = 1u << 17,  // the channel period less the parameter (pitch up)
    PITCH_UP_BIT = 1u << 18,    // the channel period plus the parameter (pitch down)
    BREAKS_ROW_BIT = 1u << 19,
    SETS_SPEED_BIT = 1u << 20,
};

constexpr std::uint32_t ruleWord(const EffectRow& effect, const SlotRule& rule) {
    std::uint32_t word = rule.code;
    if (rule.arg == Arg::NoInstrument) word |= ARG_NO_INSTRUMENT_BIT;
    if (rule.arg == Arg::Instrument) word |= ARG_INSTRUMENT_BIT;
    if (rule.arg == Arg::PortaSpeed) word |= ARG_PORTA_BIT;
    if (rule.takesPeriod) word |= TAKES_PERIOD_BIT;
    if (rule.kept == Kept::Sample) word |= KEPT_SAMPLE_BIT;
    if (rule.kept == Kept::HalfParam) word |= KEPT_HALF_PARAM_BIT;
    if (rule.kept == Kept::Slid) word |= KEPT_SLID_BIT;
    if (rule.shown == Shown::Kept) word |= SHOWN_KEPT_BIT;
    if (rule.shown == Shown::Sample) word |= SHOWN_SAMPLE_BIT;
    if (effect.pitchStep < 0) word |= PITCH_DOWN_BIT;
    if (effect.pitchStep > 0) word |= PITCH_UP_BIT;
    if (effect.breaksRow) word |= BREAKS_ROW_BIT;
    if (effect.setsSpeed) word |= SETS_SPEED_BIT;
    return word;
}

// Indexed by effect x 4 + case, as the plain translator's masked table.
constexpr std::array<std::uint32_t, EFFECTS.size() * 4> RULE_WORDS = [] {
    std::array<std::uint32_t, EFFECTS.size() * 4> table{};
    for (std::size_t effect = 0; effect < EFFECTS.size(); ++effect) {
        for (std::size_t slot = 0; slot < 4; ++slot) {
            table[effect * 4 + slot] = ruleWord(EFFECTS[effect], EFFECTS[effect].slots[slot]);
        }
    }
    return table;
}();
static_assert(EFFECTS[EFFECT_PORTA_UP].pitchStep == -1 && EFFECTS[EFFECT_PORTA_DOWN].pitchStep == 1,
              "a pitch slide moves the period by the parameter, one way or the other");

// Which bytes of a row's 64-byte image go to the payload. The four channel slots sit at
// bytes 0, 8, 16 and 24, six bytes each or only the first (EV_EMPTY); then the speed
// event at 32, the break event at 40, and the empty global slots from 48, four less one
// for each event.
constexpr std::array<std::uint32_t, 16> CHANNEL_BYTES = [] {
    std::array<std::uint32_t, 16> table{};
    for (std::uint32_t events = 0; events < 16; ++events) {
        for (std::uint32_t lane = 0; lane < CHANNEL_COUNT; ++lane) {
            std::uint32_t slot = (events >> lane & 1) != 0 ? (1u << EVENT_SIZE) - 1 : 1u;
            table[events] |= slot << (8 * lane);
        }
    }
    return table;
}();
// Indexed by speed x 2 + break; bits 32 to 63 of the row's byte mask.
constexpr std::array<std::uint32_t, 4> GLOBAL_BYTES = [] {
    std::array<std::uint32_t, 4> table{};
    for (std::uint32_t flags = 0; flags < 4; ++flags) {
        std::uint32_t speed = flags >> 1, rowBreak = flags & 1;
        std::uint32_t event = (1u << EVENT_SIZE) - 1;
        std::uint32_t empties = (1u << (GLOBAL_SLOTS - speed - rowBreak)) - 1;
        table[flags] = (speed != 0 ? event : 0) | (rowBreak != 0 ? event << 8 : 0) | empties << 16;
    }
    return table;
}();
static_assert(GLOBAL_BYTES[0] == 0x000F0000 && GLOBAL_BYTES[3] == 0x00033F3F && CHANNEL_BYTES[0] == 0x01010101);

#if defined(__GNUC__) && !defined(__clang__)
// GCC's own AVX-512 headers start some casts from a deliberately undefined register, which
// its flow analysis then reports as maybe uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define KAVRIN_AVX512 __attribute__((target("avx512f,avx512vl,avx512bw,avx512dq,avx512vbmi2,popcnt")))

// Each lane the value of the last lane up to it, in channel order, that holds one (not 0),
// or `before` where none does: the memories the channels of a row share, the frequency
// and the porta speed, as each channel sees them after its own cell.
KAVRIN_AVX512 inline __m128i lastSetInOrder(__m128i values, __m128i before) {
    values = _mm_mask_mov_epi32(values, _mm_testn_epi32_mask(values, values), _mm_slli_si128(values, 4));
    values = _mm_mask_mov_epi32(values, _mm_testn_epi32_mask(values, values), _mm_slli_si128(values, 8));
    return _mm_mask_mov_epi32(values, _mm_testn_epi32_mask(values, values), before);
}

// The value, hidden from the compiler's constant folding.
KAVRIN_AVX512 inline __m128i opaque(__m128i value) {
    __asm__("" : "+v"(value));
    return value;
}

KAVRIN_AVX512 inline __m128i times5(__m128i values) { return _mm_add_epi32(values, _mm_slli_epi32(values, 2)); }

KAVRIN_AVX512 std::uint8_t* translateRowsAvx512(TranslatorState& state, const std::int32_t* sampleVolumes,
                                               const std::uint8_t* patternBytes, std::uint8_t* out) {
    // The constants, built once and kept in registers (32 of them): left visible, the
    // compiler rebuilds each one in every row, two instructions apiece.
    __m128i zero = _mm_setzero_si128();
    __m128i one = opaque(_mm_set1_epi32(1));
    __m128i two = opaque(_mm_set1_epi32(2));
    __m128i lowNibble = opaque(_mm_set1_epi32(0x0F));
    __m128i highNibble = opaque(_mm_set1_epi32(0xF0));
    __m128i byteMask = opaque(_mm_set1_epi32(0xFF));
    __m128i minPeriod = opaque(_mm_set1_epi32(FREQ_MIN_PERIOD));
    __m128i speedParams = opaque(_mm_set1_epi32(SPEED_PARAM_MAX - SPEED_PARAM_MIN + 1));
    __m128i speedScale = opaque(_mm_set1_epi32(SPEED_SCALE));
    __m128i twiceFullVolume = opaque(_mm_set1_epi32(2 * FULL_VOLUME));
    // Channels 1 and 2 carry their volume in the event's last byte, 3 and 4 in the one before.
    __m128i volumeShift = opaque(_mm_setr_epi32(8, 8, 0, 0));
    __m256d dividend = _mm256_set1_pd(FREQ_DIVIDEND);
    __m128i sampleCount = opaque(_mm_set1_epi32(SAMPLE_COUNT + 1));
    __m128i upperRules = opaque(_mm_set1_epi32(RULE_WORDS.size() / 2));
    // The rule table and the sample volumes in registers, looked up by two-table permutes
    // (a gather costs more): 64 rule words in four, 32 volumes in two.
    const __m512i rules0 = _mm512_loadu_si512(RULE_WORDS.data()), rules1 = _mm512_loadu_si512(RULE_WORDS.data() + 16),
                  rules2 = _mm512_loadu_si512(RULE_WORDS.data() + 32), rules3 = _mm512_loadu_si512(RULE_WORDS.data() + 48);
    const __m512i volumes0 = _mm512_loadu_si512(sampleVolumes), volumes1 = _mm512_loadu_si512(sampleVolumes + 16);
    auto rule = [](std::uint32_t bit) { return _mm_set1_epi32(static_cast<int>(bit)); };  // SSE2 only
    __m128i argNoInstrument = opaque(rule(ARG_NO_INSTRUMENT_BIT)), argInstrument = opaque(rule(ARG_INSTRUMENT_BIT)),
            argPorta = opaque(rule(ARG_PORTA_BIT)), takesPeriod = opaque(rule(TAKES_PERIOD_BIT)),
            keptSample = opaque(rule(KEPT_SAMPLE_BIT)), keptHalfParam = opaque(rule(KEPT_HALF_PARAM_BIT)),
            keptSlid = opaque(rule(KEPT_SLID_BIT)), shownKept = opaque(rule(SHOWN_KEPT_BIT)),
            shownSample = opaque(rule(SHOWN_SAMPLE_BIT)), pitchDown = opaque(rule(PITCH_DOWN_BIT)),
            pitchUp = opaque(rule(PITCH_UP_BIT)), pitchSlide = opaque(rule(PITCH_DOWN_BIT | PITCH_UP_BIT)),
            breaksRow = opaque(rule(BREAKS_ROW_BIT)), setsSpeed = opaque(rule(SETS_SPEED_BIT)),
            code = opaque(rule(CODE_BITS));

    const auto& channels = state.channels;
    __m128i volume = _mm_setr_epi32(channels[0].volume, channels[1].volume, channels[2].volume, channels[3].volume);
    __m128i channelPeriod =
        _mm_setr_epi32(channels[0].period, channels[1].period, channels[2].period, channels[3].period);
    __m128i frequency = _mm_set1_epi32(state.frequency);
    __m128i portaSpeed = _mm_set1_epi32(state.lastPortaSpeed);
    std::int32_t rowSpeed = NO_ROW_SPEED;
    bool rowBreak = false;

    for (int rowNumber = 0; rowNumber < ROWS_PER_PATTERN; ++rowNumber) {
        __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(patternBytes) + rowNumber);
        // A row of silence, a fifth of those of real songs: eight empty slots, no memory
        // moves. Marked unlikely: laid out as the common case, it slowed every other row.
        if (_mm_testz_si128(cells, cells) != 0) [[unlikely]] {
            static_assert(CHANNEL_COUNT + GLOBAL_SLOTS == 8 && EV_EMPTY == 0);
            std::memset(out, 0, 8);
            out += 8;
            rowSpeed = NO_ROW_SPEED;
            rowBreak = false;
            continue;
        }
        // The cell's bytes b0..b3 lie from the low end of each lane.
        __m128i period = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(cells, lowNibble), 8),
                                      _mm_and_si128(_mm_srli_epi32(cells, 8), byteMask));
        __m128i instrument =
            _mm_or_si128(_mm_and_si128(cells, highNibble), _mm_and_si128(_mm_srli_epi32(cells, 20), lowNibble));
        __m128i effect = _mm_and_si128(_mm_srli_epi32(cells, 16), lowNibble);
        __m128i param = _mm_srli_epi32(cells, 24);

        __m128i index = _mm_slli_epi32(effect, 2);
        index = _mm_mask_add_epi32(index, _mm_test_epi32_mask(instrument, instrument), index, two);
        index = _mm_mask_add_epi32(index, _mm_test_epi32_mask(period, period), index, one);
        __m512i wideIndex = _mm512_zextsi128_si512(index);
        __m512i rulesLow = _mm512_permutex2var_epi32(rules0, wideIndex, rules1);
        __m512i rulesHigh = _mm512_permutex2var_epi32(rules2, wideIndex, rules3);
        __m128i rules = _mm_mask_mov_epi32(_mm512_castsi512_si128(rulesLow), _mm_test_epi32_mask(index, upperRules),
                                           _mm512_castsi512_si128(rulesHigh));

        // The channel period, then the slide; 16 bits with wrap-around.
        __m128i slidPeriod = _mm_mask_mov_epi32(channelPeriod, _mm_test_epi32_mask(rules, takesPeriod), period);
        slidPeriod = _mm_mask_sub_epi32(slidPeriod, _mm_test_epi32_mask(rules, pitchDown), slidPeriod, param);
        slidPeriod = _mm_mask_add_epi32(slidPeriod, _mm_test_epi32_mask(rules, pitchUp), slidPeriod, param);
        slidPeriod = _mm_srai_epi32(_mm_slli_epi32(slidPeriod, 16), 16);
        channelPeriod = slidPeriod;

        // Each cell's frequency: from the slid period where a slide leaves one above
        // FREQ_MIN_PERIOD, else from the cell's own above it, else none. Divided in double
        // precision, which truncates exactly here (a quotient that is not whole lies at
        // least 1/32767 from the next integer); a gather from the table costs as much.
        __mmask8 fromNote = _mm_cmpgt_epi32_mask(period, minPeriod);
        __mmask8 fromSlide = _mm_test_epi32_mask(rules, pitchSlide) & _mm_cmpgt_epi32_mask(slidPeriod, minPeriod);
        __m128i divisor = _mm_mask_mov_epi32(period, fromSlide, slidPeriod);
        __m256d quotients = _mm256_maskz_div_pd(fromNote | fromSlide, dividend, _mm256_cvtepi32_pd(divisor));
        __m128i cellFrequency = _mm256_cvttpd_epi32(quotients);
        __m128i laneFrequency = lastSetInOrder(cellFrequency, frequency);
        frequency = _mm_shuffle_epi32(laneFrequency, 0xFF);

        // The channel volume from one of its four sources, and the one the event shows.
        // Instruments 32..255 only occur in damaged modules; there is no sample, so silence.
        __m128i sample = _mm512_castsi512_si128(
            _mm512_permutex2var_epi32(volumes0, _mm512_zextsi128_si512(instrument), volumes1));
        sample = _mm_maskz_mov_epi32(_mm_cmplt_epu32_mask(instrument, sampleCount), sample);
        __m128i down = _mm_and_si128(param, lowNibble);
        __m128i step = _mm_mask_sub_epi32(times5(_mm_srli_epi32(param, 4)), _mm_test_epi32_mask(down, down), zero,
                                          times5(down));
        __m128i twice = _mm_add_epi32(_mm_add_epi32(volume, volume), step);
        twice = _mm_min_epi32(_mm_max_epi32(twice, zero), twiceFullVolume);
        __m128i half = _mm_srli_epi32(twice, 1);
        __m128i slid = _mm_add_epi32(half, _mm_and_si128(_mm_and_si128(twice, half), one));  // halves to even
        volume = _mm_mask_mov_epi32(volume, _mm_test_epi32_mask(rules, keptSample), sample);
        volume = _mm_mask_mov_epi32(volume, _mm_test_epi32_mask(rules, keptHalfParam), _mm_srli_epi32(param, 1));
        volume = _mm_mask_mov_epi32(volume, _mm_test_epi32_mask(rules, keptSlid), slid);
        __m128i shown = _mm_maskz_mov_epi32(_mm_test_epi32_mask(rules, shownKept), volume);
        shown = _mm_mask_mov_epi32(shown, _mm_test_epi32_mask(rules, shownSample), sample);

        // The porta speed each lane sees; NO_PORTA_SPEED halves to 0 as every other does.
        __mmask8 portaRule = _mm_test_epi32_mask(rules, argPorta);
        __m128i laneSpeed =
            lastSetInOrder(_mm_maskz_mov_epi32(portaRule & _mm_test_epi32_mask(param, param), param), portaSpeed);
        portaSpeed = _mm_shuffle_epi32(laneSpeed, 0xFF);

        __m128i arg = _mm_maskz_mov_epi32(_mm_test_epi32_mask(rules, argNoInstrument), byteMask);
        arg = _mm_mask_mov_epi32(arg, _mm_test_epi32_mask(rules, argInstrument), instrument);
        arg = _mm_mask_mov_epi32(arg, portaRule, _mm_srli_epi32(_mm_max_epi32(laneSpeed, zero), 1));
        __m128i low = _mm_or_si128(_mm_and_si128(rules, code),
                                   _mm_or_si128(_mm_slli_epi32(arg, 8), _mm_slli_epi32(laneFrequency, 16)));
        __m128i high = _mm_sllv_epi32(shown, volumeShift);

        // The row's speed (of the last channel with one) and break.
        __mmask8 speedLanes = _mm_test_epi32_mask(rules, setsSpeed) & _mm_cmplt_epu32_mask(_mm_sub_epi32(param, one), speedParams);
        __m128i scaled = _mm_maskz_mov_epi32(speedLanes, _mm_mullo_epi32(param, speedScale));
        bool hasSpeed = speedLanes != 0;
        rowBreak = _mm_test_epi32_mask(rules, breaksRow) != 0;
        rowSpeed = hasSpeed ? _mm_extract_epi32(lastSetInOrder(scaled, zero), 3) : NO_ROW_SPEED;
        auto speedEvent = static_cast<long long>(EV_SPEED | static_cast<std::uint32_t>(rowSpeed) << 16);
        __m128i globals = _mm_set_epi64x(EV_BREAK, speedEvent & 0xFFFFFFFF);

        __m512i image = _mm512_zextsi128_si512(_mm_unpacklo_epi32(low, high));
        image = _mm512_inserti32x4(image, _mm_unpackhi_epi32(low, high), 1);
        image = _mm512_inserti32x4(image, globals, 2);
        std::uint32_t events = _mm_test_epi32_mask(rules, code);
        std::uint64_t taken = CHANNEL_BYTES[events] |
                              std::uint64_t{GLOBAL_BYTES[(hasSpeed ? 2u : 0u) | (rowBreak ? 1u : 0u)]} << 32;
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(taken, image));
        out += _mm_popcnt_u64(taken);
    }

    alignas(16) std::array<std::int32_t, 4> lanes{};
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), volume);
    for (std::size_t k = 0; k < 4; ++k) state.channels[k].volume = static_cast<std::int16_t>(lanes[k]);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), channelPeriod);
    for (std::size_t k = 0; k < 4; ++k) state.channels[k].period = static_cast<std::int16_t>(lanes[k]);
    state.frequency = _mm_cvtsi128_si32(frequency);
    state.lastPortaSpeed = static_cast<std::int16_t>(_mm_cvtsi128_si32(portaSpeed));
    state.rowSpeed = static_cast<std::int16_t>(rowSpeed);
    state.rowBreak = rowBreak;
    return out;
}

#define KAVRIN_AVX2 __attribute__((target("avx2,popcnt")))

// Each effect's paramLimit, as the byte table the row's keys look up.
constexpr std::array<std::uint8_t, 16> PARAM_LIMITS = [] {
    std::array<std::uint8_t, 16> limits{};
    for (std::size_t effect = 0; effect < limits.size(); ++effect) limits[effect] = EFFECTS[effect].paramLimit;
    return limits;
}();

// The same row in AVX2, for the processors without AVX-512 (most of those in use): masks
// are lanes of all bits or none, a masked move a blend, the table lookups four loads, and
// the row's slots are stored one after the other, each as 8 bytes of which its size is kept.
KAVRIN_AVX2 inline __m128i isZero(__m128i values) { return _mm_cmpeq_epi32(values, _mm_setzero_si128()); }
KAVRIN_AVX2 inline __m128i notZero(__m128i values) { return _mm_xor_si128(isZero(values), _mm_set1_epi32(-1)); }
// Where `mask` is set, `chosen`; elsewhere `other`.
KAVRIN_AVX2 inline __m128i choose(__m128i mask, __m128i chosen, __m128i other) {
    return _mm_blendv_epi8(other, chosen, mask);
}

// A rule bit of each lane as a mask of all bits or none: the bit shifted to the top, then
// spread down (two instructions where a test, a compare and a negation take three).
template <std::uint32_t Bit>
KAVRIN_AVX2 inline __m128i flag(__m128i rules) {
    static_assert(Bit != 0 && (Bit & (Bit - 1)) == 0, "one bit");
    return _mm_srai_epi32(_mm_slli_epi32(rules, 31 - std::countr_zero(Bit)), 31);
}
// Where a lane's rule has the bit, `chosen`, else `other`: the blend looks only at each
// lane's top bit, so the bit shifted there is the whole mask.
template <std::uint32_t Bit>
KAVRIN_AVX2 inline __m128i chooseBy(__m128i rules, __m128i chosen, __m128i other) {
    __m128i top = _mm_slli_epi32(rules, 31 - std::countr_zero(Bit));
    return _mm_castps_si128(_mm_blendv_ps(_mm_castsi128_ps(other), _mm_castsi128_ps(chosen), _mm_castsi128_ps(top)));
}

// As lastSetInOrder above.
KAVRIN_AVX2 inline __m128i lastSetInOrder2(__m128i values, __m128i before) {
    values = choose(isZero(values), _mm_slli_si128(values, 4), values);
    values = choose(isZero(values), _mm_slli_si128(values, 8), values);
    return choose(isZero(values), before, values);
}

// Four entries of a table, one for each lane's index: four loads, which cost less than a
// gather on the processors that lack AVX-512.
KAVRIN_AVX2 inline __m128i lookUp(const std::int32_t* table, __m128i index) {
    return _mm_setr_epi32(table[_mm_cvtsi128_si32(index)], table[_mm_extract_epi32(index, 1)],
                          table[_mm_extract_epi32(index, 2)], table[_mm_extract_epi32(index, 3)]);
}

KAVRIN_AVX2 inline __m128i times5Avx2(__m128i values) { return _mm_add_epi32(values, _mm_slli_epi32(values, 2)); }

// With Facts, each row's facts too (patterns/row_facts.h), from masks and lanes the row
// computes anyway; without, the same code as ever.
template <bool Facts>
KAVRIN_AVX2 std::uint8_t* translateRowsAvx2(TranslatorState& state, const std::int32_t* sampleVolumes,
                                           const std::uint8_t* patternBytes, std::uint8_t* out,
                                           PatternFacts* facts, FactMemories* memories) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    const __m128i lowNibble = _mm_set1_epi32(0x0F);
    const __m128i highNibble = _mm_set1_epi32(0xF0);
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i minPeriod = _mm_set1_epi32(FREQ_MIN_PERIOD);
    const __m128i speedAbove = _mm_set1_epi32(SPEED_PARAM_MAX + 1);
    const __m128i speedBelow = _mm_set1_epi32(SPEED_PARAM_MIN - 1);
    const __m128i speedScale = _mm_set1_epi32(SPEED_SCALE);
    const __m128i twiceFullVolume = _mm_set1_epi32(2 * FULL_VOLUME);
    const __m128i volumeShift = _mm_setr_epi32(8, 8, 0, 0);
    const __m256d dividend = _mm256_set1_pd(FREQ_DIVIDEND);
    const __m128i sampleCount = _mm_set1_epi32(SAMPLE_COUNT + 1);
    const auto bit = [](std::uint32_t rule) { return _mm_set1_epi32(static_cast<int>(rule)); };
    // Whether each lane's rule word has `rule` (any of its bits).
    const auto has = [&](__m128i rules, std::uint32_t rule) { return notZero(_mm_and_si128(rules, bit(rule))); };

    const auto& channels = state.channels;
    __m128i volume = _mm_setr_epi32(channels[0].volume, channels[1].volume, channels[2].volume, channels[3].volume);
    __m128i channelPeriod =
        _mm_setr_epi32(channels[0].period, channels[1].period, channels[2].period, channels[3].period);
    __m128i frequency = _mm_set1_epi32(state.frequency);
    __m128i portaSpeed = _mm_set1_epi32(state.lastPortaSpeed);
    std::int32_t rowSpeed = NO_ROW_SPEED;
    bool rowBreak = false;
    const auto* ruleWords = reinterpret_cast<const std::int32_t*>(RULE_WORDS.data());
    [[maybe_unused]] __m128i paramLimits = _mm_setzero_si128();
    if constexpr (Facts) {
        paramLimits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(PARAM_LIMITS.data()));
        facts->playedRows = ROWS_PER_PATTERN;
    }

    for (int rowNumber = 0; rowNumber < ROWS_PER_PATTERN; ++rowNumber) {
        __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(patternBytes) + rowNumber);
        if (_mm_testz_si128(cells, cells) != 0) [[unlikely]] {
            static_assert(CHANNEL_COUNT + GLOBAL_SLOTS == 8 && EV_EMPTY == 0);
            std::memset(out, 0, 8);
            out += 8;
            rowSpeed = NO_ROW_SPEED;
            rowBreak = false;
            if constexpr (Facts) {
                // Nothing moves: every key is that of an empty cell, with the memories met.
                constexpr std::uint64_t EMPTY_KEYS = 0x0001000100010001ull * (KEY_ZERO_PARAM | KEY_LOW_PERIOD);
                RowTranslation row;
                std::uint64_t keys = EMPTY_KEYS | rowMemoryBits(patternBytes + rowNumber * 16, row, *memories);
                std::memcpy(facts->keys.data() + rowNumber * CHANNEL_COUNT, &keys, sizeof keys);
                endRow(*facts, rowNumber, 0, false);
            }
            continue;
        }
        __m128i period = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(cells, lowNibble), 8),
                                      _mm_and_si128(_mm_srli_epi32(cells, 8), byteMask));
        __m128i instrument =
            _mm_or_si128(_mm_and_si128(cells, highNibble), _mm_and_si128(_mm_srli_epi32(cells, 20), lowNibble));
        __m128i effect = _mm_and_si128(_mm_srli_epi32(cells, 16), lowNibble);
        __m128i param = _mm_srli_epi32(cells, 24);

        __m128i index = _mm_slli_epi32(effect, 2);
        index = _mm_add_epi32(index, _mm_and_si128(notZero(instrument), _mm_set1_epi32(2)));
        index = _mm_add_epi32(index, _mm_and_si128(notZero(period), one));
        __m128i rules = lookUp(ruleWords, index);

        __m128i slidPeriod = chooseBy<TAKES_PERIOD_BIT>(rules, period, channelPeriod);
        slidPeriod = _mm_sub_epi32(slidPeriod, _mm_and_si128(flag<PITCH_DOWN_BIT>(rules), param));
        slidPeriod = _mm_add_epi32(slidPeriod, _mm_and_si128(flag<PITCH_UP_BIT>(rules), param));
        slidPeriod = _mm_srai_epi32(_mm_slli_epi32(slidPeriod, 16), 16);
        channelPeriod = slidPeriod;

        __m128i fromNote = _mm_cmpgt_epi32(period, minPeriod);
        __m128i fromSlide = _mm_and_si128(has(rules, PITCH_DOWN_BIT | PITCH_UP_BIT), _mm_cmpgt_epi32(slidPeriod, minPeriod));
        __m128i divides = _mm_or_si128(fromNote, fromSlide);
        // Lanes that divide nothing divide by 1, and are set to 0 after.
        __m128i divisor = choose(divides, choose(fromSlide, slidPeriod, period), one);
        __m128i quotient = _mm256_cvttpd_epi32(_mm256_div_pd(dividend, _mm256_cvtepi32_pd(divisor)));
        __m128i cellFrequency = _mm_and_si128(divides, quotient);
        __m128i laneFrequency = lastSetInOrder2(cellFrequency, frequency);
        [[maybe_unused]] std::int32_t frequencyBefore = 0;
        if constexpr (Facts) frequencyBefore = _mm_cvtsi128_si32(frequency);
        frequency = _mm_shuffle_epi32(laneFrequency, 0xFF);

        // Instruments 32..255 only occur in damaged modules; there is no sample, so silence.
        __m128i named = _mm_cmpgt_epi32(sampleCount, instrument);
        __m128i sample = _mm_and_si128(named, lookUp(sampleVolumes, _mm_and_si128(named, instrument)));
        __m128i down = _mm_and_si128(param, lowNibble);
        __m128i step = choose(notZero(down), _mm_sub_epi32(zero, times5Avx2(down)), times5Avx2(_mm_srli_epi32(param, 4)));
        __m128i twice = _mm_add_epi32(_mm_add_epi32(volume, volume), step);
        twice = _mm_min_epi32(_mm_max_epi32(twice, zero), twiceFullVolume);
        __m128i half = _mm_srli_epi32(twice, 1);
        __m128i slid = _mm_add_epi32(half, _mm_and_si128(_mm_and_si128(twice, half), one));  // halves to even
        volume = chooseBy<KEPT_SAMPLE_BIT>(rules, sample, volume);
        volume = chooseBy<KEPT_HALF_PARAM_BIT>(rules, _mm_srli_epi32(param, 1), volume);
        volume = chooseBy<KEPT_SLID_BIT>(rules, slid, volume);
        __m128i shown = _mm_and_si128(flag<SHOWN_KEPT_BIT>(rules), volume);
        shown = chooseBy<SHOWN_SAMPLE_BIT>(rules, sample, shown);

        __m128i portaRule = flag<ARG_PORTA_BIT>(rules);
        __m128i laneSpeed = lastSetInOrder2(_mm_and_si128(_mm_and_si128(portaRule, notZero(param)), param), portaSpeed);
        portaSpeed = _mm_shuffle_epi32(laneSpeed, 0xFF);

        __m128i arg = _mm_and_si128(flag<ARG_NO_INSTRUMENT_BIT>(rules), byteMask);
        arg = chooseBy<ARG_INSTRUMENT_BIT>(rules, instrument, arg);
        arg = choose(portaRule, _mm_srli_epi32(_mm_max_epi32(laneSpeed, zero), 1), arg);
        __m128i codes = _mm_and_si128(rules, bit(CODE_BITS));
        __m128i low = _mm_or_si128(codes, _mm_or_si128(_mm_slli_epi32(arg, 8), _mm_slli_epi32(laneFrequency, 16)));
        __m128i high = _mm_sllv_epi32(shown, volumeShift);

        __m128i speedLanes = _mm_and_si128(flag<SETS_SPEED_BIT>(rules),
                                           _mm_and_si128(_mm_cmpgt_epi32(param, speedBelow), _mm_cmpgt_epi32(speedAbove, param)));
        __m128i scaled = _mm_and_si128(speedLanes, _mm_mullo_epi32(param, speedScale));
        bool hasSpeed = _mm_testz_si128(speedLanes, speedLanes) == 0;
        __m128i breaks = flag<BREAKS_ROW_BIT>(rules);
        rowBreak = _mm_testz_si128(breaks, breaks) == 0;
        rowSpeed = hasSpeed ? _mm_extract_epi32(lastSetInOrder2(scaled, zero), 3) : NO_ROW_SPEED;
        if constexpr (Facts) {
            // The cells' own key bits, lane by lane, then those of the memories they meet.
            __m128i key = _mm_slli_epi32(index, KEY_CASE_SHIFT);
            key = _mm_or_si128(key, _mm_and_si128(isZero(param), _mm_set1_epi32(KEY_ZERO_PARAM)));
            __m128i limit = _mm_and_si128(_mm_shuffle_epi8(paramLimits, effect), byteMask);
            key = _mm_or_si128(key, _mm_and_si128(_mm_cmpgt_epi32(param, limit), _mm_set1_epi32(KEY_HIGH_PARAM)));
            key = _mm_or_si128(key, _mm_and_si128(_mm_cmpgt_epi32(instrument, _mm_set1_epi32(SAMPLE_COUNT)),
                                                  _mm_set1_epi32(KEY_HIGH_INSTRUMENT)));
            key = _mm_or_si128(key, _mm_and_si128(_mm_cmpgt_epi32(_mm_set1_epi32(FREQ_MIN_PERIOD + 1), period),
                                                  _mm_set1_epi32(KEY_LOW_PERIOD)));
            RowTranslation row;
            row.gave = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(divides)));
            row.ownNote = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(fromNote)));
            __m128i porta = _mm_or_si128(_mm_cmpeq_epi32(effect, _mm_set1_epi32(EFFECT_TONE_PORTA)),
                                         _mm_cmpeq_epi32(effect, _mm_set1_epi32(EFFECT_TONE_PORTA_VOLUME_SLIDE)));
            row.porta = static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(porta)));
            if (row.porta != 0) [[unlikely]] {
                row.frequencyBefore = frequencyBefore;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row.frequencies.data()), laneFrequency);
            }
            auto keys = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi32(key, key)));
            keys |= rowMemoryBits(patternBytes + rowNumber * CHANNEL_COUNT * CELL_SIZE, row, *memories);
            std::memcpy(facts->keys.data() + rowNumber * CHANNEL_COUNT, &keys, sizeof keys);
            endRow(*facts, rowNumber, hasSpeed ? rowSpeed / SPEED_SCALE : 0, rowBreak);
        }

        // The four channel slots, each stored whole and kept for its size: 1 byte for an
        // empty slot, 6 for an event; the next slot overwrites the rest.
        auto events = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(notZero(codes))));
        __m128i slots01 = _mm_unpacklo_epi32(low, high);
        __m128i slots23 = _mm_unpackhi_epi32(low, high);
        const std::uint64_t slots[CHANNEL_COUNT] = {
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(slots01)), static_cast<std::uint64_t>(_mm_extract_epi64(slots01, 1)),
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(slots23)), static_cast<std::uint64_t>(_mm_extract_epi64(slots23, 1))};
        for (unsigned lane = 0; lane < CHANNEL_COUNT; ++lane) {
            std::memcpy(out, &slots[lane], sizeof slots[lane]);
            out += (events >> lane & 1u) != 0 ? EVENT_SIZE : EMPTY_SLOT_SIZE;
        }
        int globals = GLOBAL_SLOTS;
        if (hasSpeed) {
            std::uint64_t speedEvent = EV_SPEED | std::uint64_t{static_cast<std::uint16_t>(rowSpeed)} << 16;
            std::memcpy(out, &speedEvent, sizeof speedEvent);
            out += EVENT_SIZE;
            --globals;
        }
        if (rowBreak) {
            std::uint64_t breakEvent = EV_BREAK;
            std::memcpy(out, &breakEvent, sizeof breakEvent);
            out += EVENT_SIZE;
            --globals;
        }
        const std::uint32_t emptySlots = 0;
        std::memcpy(out, &emptySlots, sizeof emptySlots);
        out += globals * EMPTY_SLOT_SIZE;
    }

    alignas(16) std::array<std::int32_t, 4> lanes{};
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), volume);
    for (std::size_t k = 0; k < 4; ++k) state.channels[k].volume = static_cast<std::int16_t>(lanes[k]);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes.data()), channelPeriod);
    for (std::size_t k = 0; k < 4; ++k) state.channels[k].period = static_cast<std::int16_t>(lanes[k]);
    state.frequency = _mm_cvtsi128_si32(frequency);
    state.lastPortaSpeed = static_cast<std::int16_t>(_mm_cvtsi128_si32(portaSpeed));
    state.rowSpeed = static_cast<std::int16_t>(rowSpeed);
    state.rowBreak = rowBreak;
    return out;
}

#endif

}  // namespace

bool vectorRowsAvailable() {
#ifdef KAVRIN_VECTOR_ROWS
    return cpuFeatures().avx512Rows;
#else
    return false;
#endif
}

bool avx2RowsAvailable() {
#ifdef KAVRIN_VECTOR_ROWS
    return cpuFeatures().avx2;
#else
    return false;
#endif
}

std::uint8_t* translateRowsAvx2Form(TranslatorState& state, const std::int32_t* sampleVolumes,
                                    const std::uint8_t* patternBytes, std::uint8_t* out, PatternFacts* facts,
                                    FactMemories* memories) {
#ifdef KAVRIN_VECTOR_ROWS
    if (facts != nullptr) return translateRowsAvx2<true>(state, sampleVolumes, patternBytes, out, facts, memories);
    return translateRowsAvx2<false>(state, sampleVolumes, patternBytes, out, nullptr, nullptr);
#else
    (void)state;
    (void)sampleVolumes;
    (void)patternBytes;
    (void)facts;
    (void)memories;
    return out;
#endif
}

std::uint8_t* translateRowsVector(TranslatorState& state, const std::int32_t* sampleVolumes,
                                  const std::uint8_t* patternBytes, std::uint8_t* out) {
#ifdef KAVRIN_VECTOR_ROWS
    return translateRowsAvx512(state, sampleVolumes, patternBytes, out);
#else
    (void)state;
    (void)sampleVolumes;
    (void)patternBytes;
    return out;
#endif
}
