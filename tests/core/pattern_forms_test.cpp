// The two forms of translatePattern, the plain one every machine has and the vector one
// chosen where the processor allows, against the cell-by-cell translation the rule tests
// check: the same payload and the same memories after every pattern, for patterns that
// reach every rule, memories at their edges (periods a slide carried out of the table,
// volumes above 32) and instruments without a sample.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "patterns/pattern_translator.h"
#include "patterns/vector_rows.h"
#include "test_support.h"

namespace {

using coretest::Bytes;
using coretest::hex;

using Pattern = std::array<std::uint8_t, ROWS_PER_PATTERN * CHANNEL_COUNT * CELL_SIZE>;

// The payload as translateCell and rowTail build it, one cell after the other.
Bytes cellByCell(PatternTranslator& translator, const Pattern& pattern) {
    Bytes payload;
    for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
        translator.startRow();
        for (int channel = 1; channel <= CHANNEL_COUNT; ++channel) {
            const std::uint8_t* cell = pattern.data() + (row * CHANNEL_COUNT + channel - 1) * CELL_SIZE;
            auto slot = translator.translateCell(channel, decodeCell(cell));
            payload.insert(payload.end(), slot.view().begin(), slot.view().end());
        }
        auto tail = translator.rowTail();
        payload.insert(payload.end(), tail.begin(), tail.end());
    }
    return payload;
}

// Cells of every effect and case, parameters across their range, rows and cells of
// silence as often as real songs have them.
Pattern randomPattern(std::mt19937& random) {
    Pattern pattern{};
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99), effect(0, 15);
    for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
        if (percent(random) < 20) continue;
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            if (percent(random) < 40) continue;
            std::uint8_t* cell = pattern.data() + (row * CHANNEL_COUNT + channel) * CELL_SIZE;
            int period = percent(random) < 40 ? 0 : std::uniform_int_distribution<int>(0, 4095)(random);
            if (percent(random) < 10) period = 80 + percent(random) % 20;  // around FREQ_MIN_PERIOD
            int instrument = percent(random) < 40 ? 0 : byte(random) % (percent(random) < 90 ? 32 : 256);
            cell[0] = static_cast<std::uint8_t>((instrument & 0xF0) | (period >> 8));
            cell[1] = static_cast<std::uint8_t>(period & 0xFF);
            cell[2] = static_cast<std::uint8_t>((instrument & 0x0F) << 4 | effect(random));
            int param = byte(random);
            if (percent(random) < 20) param = percent(random) < 50 ? 0 : 32;  // speed's edges
            cell[3] = static_cast<std::uint8_t>(param);
        }
    }
    return pattern;
}

TranslatorState randomState(std::mt19937& random) {
    TranslatorState state;
    std::uniform_int_distribution<int> volume(0, 127), wide(-32768, 32767), percent(0, 99);
    for (ChannelState& channel : state.channels) {
        channel.volume = static_cast<std::int16_t>(percent(random) < 50 ? volume(random) % 33 : volume(random));
        channel.period = static_cast<std::int16_t>(percent(random) < 50 ? 428 : wide(random));
    }
    state.frequency = std::uniform_int_distribution<int>(0, MAX_FREQUENCY)(random);
    state.lastPortaSpeed =
        static_cast<std::int16_t>(percent(random) < 30 ? NO_PORTA_SPEED : 1 + percent(random) * 2);
    return state;
}

TEST(PatternForms, PlainAndVectorGiveTheCellByCellPayloadAndMemories) {
    std::mt19937 random(22);
    ModHeader header;
    for (std::size_t k = 1; k <= SAMPLE_COUNT; ++k) {
        header.samples[k].volume = static_cast<std::int16_t>(k == 7 ? 127 : random() % 65);
    }
    bool vector = vectorRowsAvailable();
    for (int song = 0; song < 40; ++song) {
        TranslatorState start = song == 0 ? TranslatorState{} : randomState(random);
        PatternTranslator reference(header), plain(header), dispatched(header);
        reference.setState(start);
        plain.setState(start);
        dispatched.setState(start);
        for (int n = 0; n < 8; ++n) {
            Pattern pattern = randomPattern(random);
            Bytes expected = cellByCell(reference, pattern);
            auto fromPlain = plain.translatePatternPlain(pattern.data());
            ASSERT_EQ(hex(fromPlain), hex(expected)) << "plain, song " << song << " pattern " << n;
            ASSERT_EQ(plain.state(), reference.state()) << "plain, song " << song << " pattern " << n;
            auto fromDispatched = dispatched.translatePattern(pattern.data());
            ASSERT_EQ(hex(fromDispatched), hex(expected))
                << (vector ? "vector" : "plain") << ", song " << song << " pattern " << n;
            ASSERT_EQ(dispatched.state(), reference.state()) << "song " << song << " pattern " << n;
        }
    }
    if (!vector) GTEST_SKIP() << "this processor has no AVX-512 byte compression: only the plain form ran";
}

// The vector form exactly where the processor has what it needs, as the compiler's own
// check (which asks more than the converter does) says.
TEST(PatternForms, VectorFormIsTakenExactlyWhereTheProcessorHasIt) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
    bool processor = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                     __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                     __builtin_cpu_supports("avx512vbmi2");
#else
    bool processor = false;
#endif
    EXPECT_EQ(vectorRowsAvailable(), processor);
}

}  // namespace
