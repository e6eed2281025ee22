// The adapted conversion (kavrin --adapt): for each kind of change it adapts, a small
// module at speeds 1, 3, 6, 7 and 31, checked row by row against the period and volume a
// tracker reaches at the end of the row, written out here as answers; and over the corpus,
// the same events as the plain conversion, in the same order, only their values moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "core/convert_module.h"
#include "kvread/kv_reader.h"
#include "modbuild/mod_builder.h"
#include "modin/mod_reader.h"
#include "patterns/adapt_rows.h"
#include "tests/core/adapt_cases.h"

namespace {

std::vector<std::uint8_t> converted(const std::vector<std::uint8_t>& module, bool adapt) {
    MemoryConversion conversion = convertInMemory(module, ConvertOptions{adapt});
    EXPECT_EQ(conversion.outcome, MemoryConversion::Outcome::Converted);
    return conversion.kv;
}

// Every slot of both files: the same codes, args and speeds; only the frequency of an
// event that sets one and the volume of an event that sets one may differ.
void expectSameShape(std::span<const std::uint8_t> plainBytes, std::span<const std::uint8_t> adaptedBytes,
                     const std::string& name) {
    auto plain = readKvFile(plainBytes);
    auto adapted = readKvFile(adaptedBytes);
    ASSERT_TRUE(std::holds_alternative<KvFile>(plain)) << name;
    ASSERT_TRUE(std::holds_alternative<KvFile>(adapted)) << name;
    const KvFile& a = std::get<KvFile>(plain);
    const KvFile& b = std::get<KvFile>(adapted);
    ASSERT_EQ(a.patterns.size(), b.patterns.size()) << name;
    EXPECT_EQ(a.orders, b.orders) << name;
    ASSERT_EQ(a.samples.size(), b.samples.size()) << name;
    for (std::size_t k = 0; k < a.samples.size(); ++k) {
        EXPECT_TRUE(std::ranges::equal(a.samples[k].data, b.samples[k].data)) << name << " sample " << k;
    }
    for (std::size_t p = 0; p < a.patterns.size(); ++p) {
        ASSERT_EQ(a.patterns[p].payload.size(), b.patterns[p].payload.size()) << name << " pattern " << p;
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            for (int slot = 0; slot < SLOTS_PER_ROW; ++slot) {
                const KvSlot& x = a.patterns[p].rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(slot)];
                const KvSlot& y = b.patterns[p].rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(slot)];
                std::string at = name + " pattern " + std::to_string(p) + " row " + std::to_string(row) + " slot " +
                                 std::to_string(slot);
                ASSERT_EQ(x.code, y.code) << at;
                EXPECT_EQ(x.arg, y.arg) << at;
                bool setsFrequency = x.code == EV_TONE_PORTA || (x.code >= EV_NOTE && x.code <= EV_INSTRUMENT);
                bool setsVolume = x.code == EV_NOTE_INSTRUMENT || x.code == EV_INSTRUMENT || x.code == EV_VOLUME;
                if (!setsFrequency) {
                    EXPECT_EQ(x.value, y.value) << at;
                }
                if (!setsVolume) {
                    EXPECT_EQ(x.volumeA, y.volumeA) << at;
                    EXPECT_EQ(x.volumeB, y.volumeB) << at;
                }
                // Each channel keeps its volume byte, the other one stays 0.
                if (slot < CHANNEL_COUNT && setsVolume) {
                    EXPECT_EQ(slot < 2 ? y.volumeA : y.volumeB, 0) << at;
                }
            }
        }
    }
    EXPECT_EQ(a.size, b.size) << name;
}

TEST(Adapt, EachAdaptableKindEndsEveryRowWhereATrackerDoesAtEverySpeed) {
    for (const KindCase& c : kindCases()) {
        for (std::size_t s = 0; s < SPEEDS.size(); ++s) {
            std::string name = std::string(c.kind) + " at speed " + std::to_string(SPEEDS[s]);
            std::vector<std::uint8_t> module = moduleOf(c, SPEEDS[s]);
            std::vector<std::uint8_t> kv = converted(module, true);
            expectSameShape(converted(module, false), kv, name);
            auto file = readKvFile(kv);
            ASSERT_TRUE(std::holds_alternative<KvFile>(file)) << name;
            const KvPatternChunk& pattern = std::get<KvFile>(file).patterns.at(0);
            for (const Answer& answer : c.answers[s]) {
                const KvSlot& event = pattern.rows[static_cast<std::size_t>(answer.row)]
                                                  [static_cast<std::size_t>(answer.channel - 1)];
                std::string at = name + ", row " + std::to_string(answer.row) + " channel " +
                                 std::to_string(answer.channel);
                ASSERT_NE(event.code, EV_EMPTY) << at;
                if (answer.period != NOT_CHECKED) {
                    EXPECT_EQ(event.value, FREQ_DIVIDEND / answer.period) << at;
                }
                if (answer.volume != NOT_CHECKED) {
                    EXPECT_EQ(answer.channel <= 2 ? event.volumeB : event.volumeA, answer.volume) << at;
                }
            }
        }
    }
}

// A note cut on a later tick of the note's own row: a tracker sounds the note until then.
// A sample that plays once keeps the note's volume in its event (the note is heard, if
// longer than in a tracker, and ends by itself); a looped one would sound on past the cut
// into the rows after, so its event is silent. The volume after the cut is 0, and the
// next event that carries the volume says so.
TEST(Adapt, ANoteCutAfterItsFirstTickKeepsAOneShotNoteHeardAndSilencesWhatFollows) {
    struct Case {
        bool looped;
        int speed;
        int cut;          // EC parameter's low nibble
        int noteVolume;   // in the note's event, KV scale
        int afterVolume;  // in the next row's A00
    };
    const Case cases[] = {
        {false, 6, 3, 32, 0}, {false, 6, 5, 32, 0}, {false, 6, 6, 32, 32}, {false, 3, 3, 32, 32},
        {false, 1, 1, 32, 32}, {false, 7, 0, 0, 0}, {false, 31, 15, 32, 0},
        {true, 6, 3, 0, 0},   {true, 6, 5, 0, 0},   {true, 6, 6, 32, 32},  {true, 7, 0, 0, 0},
        {true, 31, 15, 0, 0},
    };
    for (const Case& c : cases) {
        ModBuilder mod;
        mod.sample(1, {.lengthWords = 400,
                       .volume = 64,
                       .loopStartWords = static_cast<std::uint16_t>(c.looped ? 32 : 0),
                       .loopLengthWords = static_cast<std::uint16_t>(c.looped ? 352 : 1)});
        mod.orders({0});
        mod.cell(0, 0, 1, cellOf(428, 1, 0xE, 0xC0 | c.cut));
        mod.cell(0, 1, 1, cellOf(0, 0, 0xA, 0x00));
        mod.cell(0, 0, 4, cellOf(0, 0, 0xF, c.speed));
        auto file = readKvFile(converted(mod.build(), true));
        ASSERT_TRUE(std::holds_alternative<KvFile>(file));
        const KvPatternChunk& pattern = std::get<KvFile>(file).patterns.at(0);
        std::string name = "EC" + std::to_string(c.cut) + " at speed " + std::to_string(c.speed) +
                           (c.looped ? ", looped" : ", once");
        EXPECT_EQ(pattern.rows[0][0].volumeB, c.noteVolume) << name;
        EXPECT_EQ(pattern.rows[1][0].volumeB, c.afterVolume) << name;
    }
}

// A pattern a tracker plays at speed 6 first and at speed 7 later: adapted for 6, and its
// rows marked; rows only the KV song plays (past a jump back) at the KV song's speed.
TEST(Adapt, ARowTakesTheSpeedATrackerFirstPlaysItAt) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 100});
    mod.orders({0, 1, 0, 2});
    mod.patterns(3);
    mod.cell(0, 0, 1, cellOf(428, 1));
    mod.cell(0, 1, 2, cellOf(0, 0, 1, 0x01));
    mod.cell(0, 2, 3, cellOf(0, 0, 0xF, 9));
    mod.cell(0, 3, 3, cellOf(0, 0, 0xB, 0));  // back to position 0
    mod.cell(1, 0, 1, cellOf(0, 0, 0xF, 3));
    mod.cell(1, 5, 2, cellOf(0, 0, 0xF, 7));
    mod.cell(1, 6, 2, cellOf(0, 0, 0xD, 0));
    std::vector<std::uint8_t> module = mod.build();
    ModFileHeader file = parseModFileHeader(module);
    std::vector<std::uint8_t> patterns(module.begin() + MOD_HEADER_SIZE,
                                       module.begin() + MOD_HEADER_SIZE + 3 * PATTERN_SIZE);
    OrderList orders;
    orders.songLength = 4;
    std::copy_n(std::array<std::int16_t, 4>{0, 1, 0, 2}.begin(), 4, orders.orders.begin());
    AdaptTable table = adaptTable(file, orders, patterns);
    EXPECT_EQ(table.rowSpeeds[1], 6);
    EXPECT_EQ(table.rowMarks[1], ROW_REACHED);
    EXPECT_EQ(table.rowSpeeds[2], 9);
    EXPECT_EQ(table.rowMarks[3], ROW_REACHED);
    EXPECT_EQ(table.rowMarks[4], ROW_KV_ONLY) << "past the jump, which the KV song does not take";
    EXPECT_EQ(table.rowSpeeds[4], 9);
    EXPECT_EQ(table.rowMarks[64 + 0], ROW_KV_ONLY);
    EXPECT_EQ(table.rowSpeeds[64 + 0], 3);
    EXPECT_EQ(table.rowSpeeds[64 + 5], 7);
    EXPECT_EQ(table.rowMarks[64 + 7], 0) << "past the KV song's break";
    EXPECT_EQ(table.rowSpeeds[64 + 7], DEFAULT_SPEED_PARAM);

    // Without the jump, pattern 0 comes again at position 2, at speed 7.
    std::vector<std::uint8_t> noJump = patterns;
    std::fill_n(noJump.begin() + 3 * 16 + 8, 4, 0);
    AdaptTable again = adaptTable(file, orders, noJump);
    EXPECT_EQ(again.rowSpeeds[1], 6);
    EXPECT_EQ(again.rowMarks[1], ROW_REACHED | ROW_OTHER_SPEED);
    EXPECT_EQ(again.rowMarks[2], ROW_REACHED) << "speed 9 both times";
    EXPECT_EQ(again.rowMarks[2 * 64], ROW_REACHED);
    EXPECT_EQ(again.rowSpeeds[2 * 64], 9);
}

TEST(Adapt, TunedPeriodsComeFromTheTableNearestNote) {
    EXPECT_EQ(tunedPeriod(428, 0), 428);
    EXPECT_EQ(tunedPeriod(430, 0), 430) << "finetune 0 keeps the cell's period";
    EXPECT_EQ(tunedPeriod(428, 7), 407);
    EXPECT_EQ(tunedPeriod(428, -8), 453);
    EXPECT_EQ(tunedPeriod(113, -1), 114);
    EXPECT_EQ(tunedPeriod(429, 1), 425) << "the nearest note";
    EXPECT_EQ(tunedPeriod(900, 2), 888) << "below C-1: the distance from it kept";
}

std::vector<std::filesystem::path> corpusFiles() {
    std::vector<std::filesystem::path> files;
    std::filesystem::path corpus = KAVRIN_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

constexpr int CORPUS_PARTS = 8;  // the corpus in parts, each a short test (also under the sanitizers)

class AdaptCorpus : public testing::TestWithParam<int> {};

TEST_P(AdaptCorpus, TheEventsAreThePlainOnesWithOnlyTheirValuesMoved) {
    std::vector<std::filesystem::path> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no module corpus at " << KAVRIN_CORPUS_DIR;
    int converted = 0;
    for (std::size_t k = static_cast<std::size_t>(GetParam()); k < files.size(); k += CORPUS_PARTS) {
        const std::filesystem::path& file = files[k];
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        MemoryConversion plain = convertInMemory(bytes);
        if (plain.outcome != MemoryConversion::Outcome::Converted) continue;
        MemoryConversion adapted = convertInMemory(bytes, ConvertOptions{true});
        ASSERT_EQ(adapted.outcome, MemoryConversion::Outcome::Converted) << file;
        expectSameShape(plain.kv, adapted.kv, file.filename().string());
        EXPECT_EQ(plain.positions, adapted.positions) << file << ": the progress drawn alike";
        ++converted;
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(converted, 0);
}

INSTANTIATE_TEST_SUITE_P(Part, AdaptCorpus, testing::Range(0, CORPUS_PARTS));

// Over the whole corpus, --adapt moves something: a check that it is not idle, on the
// bytes alone.
TEST(Adapt, OverTheCorpusSomeValuesMove) {
    std::vector<std::filesystem::path> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no module corpus at " << KAVRIN_CORPUS_DIR;
    std::int64_t moved = 0;
    for (std::size_t k = 0; k < files.size() && moved == 0; ++k) {
        std::ifstream in(files[k], std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        MemoryConversion plain = convertInMemory(bytes);
        if (plain.outcome != MemoryConversion::Outcome::Converted) continue;
        MemoryConversion adapted = convertInMemory(bytes, ConvertOptions{true});
        for (std::size_t b = 0; b < plain.kv.size() && b < adapted.kv.size(); ++b) moved += plain.kv[b] != adapted.kv[b];
    }
    EXPECT_GT(moved, 0) << "--adapt changed nothing over the whole corpus";
}

}  // namespace
