// The song's length by tracker rules against libopenmpt's own estimate, on generated songs
// of breaks, jumps, pattern loops, pattern delays, speeds and tempos, and on every module
// of the corpus that converts: within 1 %.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "report/module_analysis.h"
#include "tests/support/corpus_files.h"

namespace {

constexpr double TOLERANCE = 0.01;

double peerSeconds(const std::vector<std::uint8_t>& module) {
    openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mod == nullptr) return -1;
    openmpt_module_select_subsong(mod, 0);
    double seconds = openmpt_module_get_duration_seconds(mod);
    openmpt_module_destroy(mod);
    return seconds;
}

// The analysis of a module that converts; nullopt for one that does not.
std::optional<ModuleAnalysis> analysisOf(const std::vector<std::uint8_t>& module) {
    ModSource source = ModSource::fromMemory(module);
    ModuleCheck check = checkModule(source);
    if (check.verdict != ModuleCheck::Verdict::Accepted) return std::nullopt;
    return analyzeModule(source, check.header);
}

// Notes on every row, and now and then a break, a jump, a loop, a delay, a speed or a tempo.
std::vector<std::uint8_t> randomTimedSong(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 200, .volume = 64, .loopStartWords = 0, .loopLengthWords = 200,
                   .data = std::vector<std::uint8_t>(400, 40)});
    constexpr int PATTERNS = 6;
    int positions = pick(4, 12);
    for (int p = 0; p < PATTERNS; ++p) {
        for (int row = 0; row < ROWS_PER_PATTERN; ++row) {
            mod.cell(p, row, 1, {.period = 428, .instrument = 1});
            int roll = pick(0, 999);
            // A loop over rows 0 to 7 of each 16, left only at its end, as songs use them.
            bool inLoop = row % 16 < 8;
            ModCell cell;
            if (inLoop && roll < 14) roll += 14;
            if (roll < 10) cell = {.effect = 0xD, .param = pick(0, 6) * 16 + pick(0, 9)};        // break
            else if (roll < 14) cell = {.effect = 0xB, .param = pick(0, positions - 1)};        // jump
            else if (roll < 40) cell = {.effect = 0xF, .param = pick(1, 31)};                   // speed
            else if (roll < 55) cell = {.effect = 0xF, .param = pick(100, 255)};                // tempo
            else if (roll < 65) cell = {.effect = 0xE, .param = 0xE0 + pick(1, 15)};            // delay
            else if (roll < 75 && row % 16 == 0) cell = {.effect = 0xE, .param = 0x60};          // loop start
            else if (roll < 90 && row % 16 == 7) cell = {.effect = 0xE, .param = 0x60 + pick(1, 3)};
            mod.cell(p, row, 2 + pick(0, 2), cell);
        }
    }
    std::vector<int> orders;
    for (int k = 0; k < positions; ++k) orders.push_back(pick(0, PATTERNS - 1));
    mod.orders(orders);
    return mod.build();
}

TEST(AgainstLibopenmpt, GeneratedSongsLastAsLongByTrackerRules) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::vector<std::uint8_t> module = randomTimedSong(seed);
        std::optional<ModuleAnalysis> analysis = analysisOf(module);
        ASSERT_TRUE(analysis.has_value());
        double peer = peerSeconds(module);
        ASSERT_GT(peer, 0) << "seed " << seed;
        EXPECT_NEAR(analysis->tracker.seconds / peer, 1.0, TOLERANCE)
            << "seed " << seed << ": " << analysis->tracker.seconds << " s against libopenmpt's " << peer << " s";
    }
}

// Where libopenmpt reads the song otherwise than the tracker's rules do: it takes the
// tempo commands of these for speeds (it guesses the older timing by the screen's
// refresh for them), or leaves a pattern early without a break in the file.
const char* const READ_OTHERWISE[] = {
    "libxmp-m-crystals.mod",       // leaves the pattern at position 3 after row 31
    "libxmp-p-klisje_paa_klisje.mod",
    "libxmp-p-nebulos.mod",
    "qb64-tokio.mod",
};

TEST(AgainstLibopenmpt, CorpusModulesLastAsLongByTrackerRules) {
    std::filesystem::path corpus = KAVRIN_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no module corpus at " << corpus;
    std::vector<std::filesystem::path> files = corpusFiles(corpus);
    int compared = 0;
    int agreeing = 0;
    int damaged = 0;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::optional<ModuleAnalysis> analysis = analysisOf(bytes);
        if (!analysis) continue;
        // The converter counts patterns from the file's length, a tracker from the order
        // table: where they differ, the two songs are not the same to begin with.
        if (!analysis->layout.missingPatterns.empty()) {
            ++damaged;
            continue;
        }
        double peer = peerSeconds(bytes);
        if (peer <= 0) continue;
        ++compared;
        double ratio = analysis->tracker.seconds / peer;
        bool agrees = std::abs(ratio - 1) <= TOLERANCE;
        agreeing += agrees;
        bool readOtherwise = std::find(std::begin(READ_OTHERWISE), std::end(READ_OTHERWISE),
                                       file.filename().string()) != std::end(READ_OTHERWISE);
        if (readOtherwise) continue;
        EXPECT_TRUE(agrees) << file.filename().string() << ": " << analysis->tracker.seconds << " s against "
                            << peer << " s";
    }
    std::cout << agreeing << " of " << compared << " corpus modules within 1 % of libopenmpt; " << damaged
              << " lack patterns their order list names\n";
    EXPECT_GT(compared, 0);
}

}  // namespace
