// The forms of translatePattern, the plain one every machine has and the vector ones
// (AVX2, AVX-512) chosen where the processor allows, each against the cell-by-cell translation the rule tests
// check: the same payload and the same memories after every pattern, for patterns that
// reach every rule, memories at their edges (periods a slide carried out of the table,
// volumes above 32) and instruments without a sample. With the report's facts asked for,
// the same again, and each row's facts as a cell-by-cell reading of the memories gives them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "patterns/cell_rules.h"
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

// The memories the report follows, cell after cell in file order, written out as the
// musician's rules say them and apart from the translator's own facts.
struct ReferenceMemories {
    int owner = -1;       // the channel (0..3) that gave the shared frequency last
    int portaOwner = -1;  // the channel whose 3xy set the last speed
    int lastPortaSpeed = -1;
    std::array<int, CHANNEL_COUNT> ownPortaSpeed{-1, -1, -1, -1};
    std::array<int, CHANNEL_COUNT> targets{};  // a tracker's tone-portamento target, as a frequency
};

// The key of a cell's bytes alone, as the report reads it: effect, case, a parameter of 0
// or above what the engine takes (a tempo above 31, a volume above 64), an instrument
// above 31, a period of no note that plays.
std::uint16_t referenceCellKey(const PatternCell& cell) {
    int limit = cell.effect == EFFECT_SET_SPEED ? 31 : cell.effect == EFFECT_SET_VOLUME ? 64 : 255;
    int which = (cell.instrument != 0 ? 2 : 0) + (cell.period != 0 ? 1 : 0);
    int key = cell.effect << 6 | which << 4;
    if (cell.param == 0) key |= 8;
    if (cell.param > limit) key |= 4;
    if (cell.instrument > 31) key |= 2;
    if (cell.period <= FREQ_MIN_PERIOD) key |= 1;
    return static_cast<std::uint16_t>(key);
}

PatternFacts referenceFacts(PatternTranslator& translator, const Pattern& pattern, ReferenceMemories& memories) {
    PatternFacts facts{};
    facts.playedRows = 0;
    for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
        translator.startRow();
        for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
            PatternCell cell = decodeCell(pattern.data() + (row * CHANNEL_COUNT + channel) * CELL_SIZE);
            std::uint16_t& key = facts.keys[static_cast<std::size_t>(row * CHANNEL_COUNT + channel)];
            key = referenceCellKey(cell);
            std::int32_t frequencyBefore = translator.state().frequency;
            bool ownNote = cell.period > FREQ_MIN_PERIOD;
            bool other = !ownNote && memories.owner >= 0 && memories.owner != channel;
            if (other) key |= KEY_OTHER_FREQUENCY;
            translator.translateCell(channel + 1, cell);
            if (cell.effect == EFFECT_TONE_PORTA || cell.effect == EFFECT_TONE_PORTA_VOLUME_SLIDE) {
                int& target = memories.targets[static_cast<std::size_t>(channel)];
                bool otherTarget = !ownNote && frequencyBefore != 0 && (target != 0 ? target != frequencyBefore : other);
                if (ownNote) target = FREQ_DIVIDEND / cell.period;
                if (cell.effect == EFFECT_TONE_PORTA) {
                    int speed = cell.param != 0 ? cell.param : memories.lastPortaSpeed;
                    if (speed == 1) key |= KEY_PORTA_NEVER_MOVES;
                    if (speed > 1 && speed % 2 == 1) key |= KEY_PORTA_ODD_SPEED;
                    if (cell.param == 0 && memories.portaOwner >= 0 && memories.portaOwner != channel &&
                        memories.ownPortaSpeed[static_cast<std::size_t>(channel)] != memories.lastPortaSpeed) {
                        key |= KEY_PORTA_SHARED_SPEED;
                    }
                    if (otherTarget) key |= KEY_PORTA_OTHER_TARGET;
                    if (cell.param != 0) {
                        memories.lastPortaSpeed = cell.param;
                        memories.portaOwner = channel;
                        memories.ownPortaSpeed[static_cast<std::size_t>(channel)] = cell.param;
                    }
                }
            }
            // A note gives the frequency, and so does a pitch slide that leaves a period above the lowest.
            bool slides = cellrules::EFFECTS[static_cast<std::size_t>(cell.effect)].pitchStep != 0 &&
                          translator.state().channels[static_cast<std::size_t>(channel)].period > FREQ_MIN_PERIOD;
            if (ownNote || slides) memories.owner = channel;
            if (cell.effect == EFFECT_PATTERN_BREAK && facts.playedRows == 0) facts.playedRows = static_cast<std::uint8_t>(row + 1);
            if (cell.effect == EFFECT_SET_SPEED && cell.param >= 1 && cell.param <= 31) {
                facts.speeds[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(cell.param);
            }
        }
        translator.rowTail();
    }
    if (facts.playedRows == 0) facts.playedRows = ROWS_PER_PATTERN;
    return facts;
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

using Form = std::span<const std::uint8_t> (PatternTranslator::*)(const std::uint8_t*, PatternFacts*);

// 40 songs of 8 patterns, each from a random state, through `form` and cell by cell.
void expectCellByCell(Form form, const char* name) {
    std::mt19937 random(22);
    ModHeader header;
    for (std::size_t k = 1; k <= SAMPLE_COUNT; ++k) {
        header.samples[k].volume = static_cast<std::int16_t>(k == 7 ? 127 : random() % 65);
    }
    for (int song = 0; song < 40; ++song) {
        TranslatorState start = song == 0 ? TranslatorState{} : randomState(random);
        PatternTranslator reference(header), translator(header), withFacts(header), factsReference(header);
        reference.setState(start);
        translator.setState(start);
        withFacts.setState(start);
        factsReference.setState(start);
        ReferenceMemories memories;
        for (int n = 0; n < 8; ++n) {
            Pattern pattern = randomPattern(random);
            Bytes expected = cellByCell(reference, pattern);
            auto payload = (translator.*form)(pattern.data(), nullptr);
            ASSERT_EQ(hex(payload), hex(expected)) << name << ", song " << song << " pattern " << n;
            ASSERT_EQ(translator.state(), reference.state()) << name << ", song " << song << " pattern " << n;

            PatternFacts facts{};
            PatternFacts expectedFacts = referenceFacts(factsReference, pattern, memories);
            auto factsPayload = (withFacts.*form)(pattern.data(), &facts);
            ASSERT_EQ(hex(factsPayload), hex(expected)) << name << " with facts, song " << song << " pattern " << n;
            ASSERT_EQ(withFacts.state(), reference.state()) << name << " with facts, song " << song << " pattern " << n;
            ASSERT_EQ(facts.playedRows, expectedFacts.playedRows) << name << ", song " << song << " pattern " << n;
            for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
                ASSERT_EQ(facts.speeds[static_cast<std::size_t>(row)], expectedFacts.speeds[static_cast<std::size_t>(row)])
                    << name << ", song " << song << " pattern " << n << " row " << row;
                for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
                    auto at = static_cast<std::size_t>(row * CHANNEL_COUNT + channel);
                    ASSERT_EQ(facts.keys[at], expectedFacts.keys[at]) << std::hex << name << ", song " << std::dec << song
                                                                      << " pattern " << n << " row " << row
                                                                      << " channel " << channel + 1;
                }
            }
        }
    }
}

TEST(PatternForms, PlainGivesTheCellByCellPayloadAndMemories) {
    expectCellByCell(&PatternTranslator::translatePatternPlain, "plain");
}

TEST(PatternForms, Avx2GivesTheCellByCellPayloadAndMemories) {
    if (!avx2RowsAvailable()) GTEST_SKIP() << "this processor has no AVX2";
    expectCellByCell(&PatternTranslator::translatePatternAvx2, "AVX2");
}

// The form the translator chooses: AVX-512 where the processor has it, else AVX2, else plain.
TEST(PatternForms, ChosenFormGivesTheCellByCellPayloadAndMemories) {
    expectCellByCell(&PatternTranslator::translatePattern, "chosen");
    if (!vectorRowsAvailable()) GTEST_SKIP() << "this processor has no AVX-512 byte compression: the chosen form was "
                                             << (avx2RowsAvailable() ? "AVX2" : "plain");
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
