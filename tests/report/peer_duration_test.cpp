// The song's length by tracker rules against libopenmpt's own estimate (and libxmp's,
// where it is installed), on generated songs of breaks, jumps, pattern loops, pattern
// delays, speeds and tempos, on the rules' own cases, and on every module of the corpus
// that converts: within 1 % of libopenmpt wherever libopenmpt and libxmp agree with each
// other, with the sub-songs libopenmpt finds. Every module left out is left out for a
// reason the test checks.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>
#ifdef KAVRIN_HAVE_LIBXMP
#include <xmp.h>
#endif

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

bool within(double ours, double peer) { return std::abs(ours / peer - 1) <= TOLERANCE; }

// libopenmpt's length of each sub-song, the first the main song; empty if it does not load.
std::vector<double> peerSongs(const std::vector<std::uint8_t>& module) {
    openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    std::vector<double> songs;
    if (mod == nullptr) return songs;
    for (std::int32_t k = 0; k < openmpt_module_get_num_subsongs(mod); ++k) {
        openmpt_module_select_subsong(mod, k);
        songs.push_back(openmpt_module_get_duration_seconds(mod));
    }
    openmpt_module_destroy(mod);
    return songs;
}

double peerSeconds(const std::vector<std::uint8_t>& module) {
    std::vector<double> songs = peerSongs(module);
    return songs.empty() ? -1 : songs[0];
}

// libxmp's length of the main song; -1 where it is not installed or does not load it.
double otherPeerSeconds(const std::vector<std::uint8_t>& module) {
#ifdef KAVRIN_HAVE_LIBXMP
    xmp_context context = xmp_create_context();
    double seconds = -1;
    if (xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size())) == 0) {
        if (xmp_start_player(context, 44100, 0) == 0) {
            xmp_frame_info info;
            xmp_get_frame_info(context, &info);
            seconds = info.total_time / 1000.0;
            xmp_end_player(context);
        }
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return seconds;
#else
    (void)module;
    return -1;
#endif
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

ModBuilder withSample() {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    return mod;
}

// The rules' own cases, with libopenmpt's lengths of the song and of its sub-songs.
struct RuleCase {
    const char* name;
    std::vector<std::uint8_t> (*build)();
};

const RuleCase RULE_CASES[] = {
    {"two delays on one row", [] {
         ModBuilder mod = withSample();
         mod.orders({0});
         mod.cell(0, 0, 2, {.effect = 0xE, .param = 0xE2});
         mod.cell(0, 0, 3, {.effect = 0xE, .param = 0xE5});
         return mod.build();
     }},
    {"a later EE0", [] {
         ModBuilder mod = withSample();
         mod.orders({0});
         mod.cell(0, 0, 2, {.effect = 0xE, .param = 0xE5});
         mod.cell(0, 0, 3, {.effect = 0xE, .param = 0xE0});
         return mod.build();
     }},
    {"a loop across patterns", [] {
         ModBuilder mod = withSample();
         mod.orders({0, 1, 2});
         mod.patterns(3);
         mod.cell(0, 40, 2, {.effect = 0xE, .param = 0x60});
         mod.cell(1, 10, 2, {.effect = 0xE, .param = 0x62});
         return mod.build();
     }},
    {"a song, a jingle, a song and one that runs into the first", [] {
         ModBuilder mod = withSample();
         mod.orders({0, 1, 2, 3, 4, 5});
         mod.patterns(6);
         mod.cell(1, 63, 1, {.effect = 0xB, .param = 0});
         mod.cell(2, 63, 1, {.effect = 0xB, .param = 2});
         mod.cell(3, 0, 1, {.effect = 0xF, .param = 3});
         mod.cell(4, 63, 1, {.effect = 0xB, .param = 3});
         mod.cell(5, 63, 1, {.effect = 0xB, .param = 1});
         return mod.build();
     }},
    {"tempos read as speeds in a long song", [] {
         ModBuilder mod = withSample();
         mod.cell(0, 0, 2, {.effect = 0xF, .param = 0x1F});
         mod.cell(0, 1, 3, {.effect = 0xF, .param = 0x20});
         mod.orders({0, 0, 0, 0});
         return mod.build();
     }},
    {"a speed and a tempo on one row", [] {
         ModBuilder mod = withSample();
         mod.cell(0, 0, 2, {.effect = 0xF, .param = 0x1F});
         mod.cell(0, 0, 3, {.effect = 0xF, .param = 0x20});
         mod.orders({0, 0, 0, 0});
         return mod.build();
     }},
};

TEST(AgainstLibopenmpt, RuleCasesAndTheirSubSongs) {
    for (const RuleCase& c : RULE_CASES) {
        std::vector<std::uint8_t> module = c.build();
        std::optional<ModuleAnalysis> analysis = analysisOf(module);
        ASSERT_TRUE(analysis.has_value()) << c.name;
        std::vector<double> peer = peerSongs(module);
        ASSERT_FALSE(peer.empty()) << c.name;
        const TrackerTiming& tracker = analysis->tracker;
        EXPECT_TRUE(within(tracker.seconds, peer[0])) << c.name << ": " << tracker.seconds << " s against " << peer[0];
        ASSERT_EQ(tracker.subSongs.size() + 1, peer.size()) << c.name;
        for (std::size_t k = 0; k < tracker.subSongs.size(); ++k) {
            EXPECT_TRUE(within(tracker.subSongs[k].seconds, peer[k + 1]))
                << c.name << ", sub-song " << k << ": " << tracker.subSongs[k].seconds << " s against " << peer[k + 1];
        }
    }
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The channels libopenmpt reads: a module of another tracker under the M.K. tag, whose
// file is exactly as long as the patterns its order table names with 8 channels a row and
// its samples, is read with 8 (and by libxmp too); the converter reads 4 channels in twice
// as many patterns, another song.
int peerChannels(const std::vector<std::uint8_t>& module) {
    openmpt_module* mod = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mod == nullptr) return 0;
    int channels = openmpt_module_get_num_channels(mod);
    openmpt_module_destroy(mod);
    return channels;
}

TEST(AgainstLibopenmpt, CorpusModulesLastAsLongByTrackerRules) {
    std::filesystem::path corpus = KAVRIN_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no module corpus at " << corpus;
#ifndef KAVRIN_HAVE_LIBXMP
    GTEST_SKIP() << "libxmp is not installed (Debian package libxmp-dev): without a second player there is "
                    "no telling where libopenmpt's length is the one to meet";
#endif
    std::vector<std::filesystem::path> files = corpusFiles(corpus);
    int compared = 0;
    int agreeing = 0;
    int peersDisagree = 0;
    int damaged = 0;
    int eightChannels = 0;
    int subSongs = 0;
    for (const std::filesystem::path& file : files) {
        std::vector<std::uint8_t> bytes = readFile(file);
        std::optional<ModuleAnalysis> analysis = analysisOf(bytes);
        if (!analysis) continue;
        std::string name = file.filename().string();
        // The converter counts patterns from the file's length, a tracker from the order
        // table: where the song names patterns past the file's, the other players read
        // sample data as patterns, and the two songs are not the same to begin with.
        if (!analysis->layout.missingPatterns.empty()) {
            ++damaged;
            continue;
        }
        std::vector<double> peer = peerSongs(bytes);
        if (peer.empty() || peer[0] <= 0) continue;
        double other = otherPeerSeconds(bytes);
        const TrackerTiming& tracker = analysis->tracker;
        bool agrees = within(tracker.seconds, peer[0]);
        if (peerChannels(bytes) != CHANNEL_COUNT) {
            ++eightChannels;
            continue;
        }
        // Where the two players disagree with each other there is no one length to meet.
        if (other > 0 && !within(other, peer[0])) {
            ++peersDisagree;
            std::cout << name << ": libopenmpt " << peer[0] << " s, libxmp " << other << " s, tracker rules "
                      << tracker.seconds << " s\n";
            continue;
        }
        ++compared;
        agreeing += agrees;
        EXPECT_TRUE(agrees) << name << ": " << tracker.seconds << " s against " << peer[0] << " s";
        // The sub-songs libopenmpt finds, each as long.
        EXPECT_EQ(tracker.subSongs.size() + 1, peer.size()) << name;
        for (std::size_t k = 0; k < tracker.subSongs.size() && k + 1 < peer.size(); ++k) {
            ++subSongs;
            EXPECT_TRUE(within(tracker.subSongs[k].seconds, peer[k + 1]))
                << name << ", sub-song " << k << ": " << tracker.subSongs[k].seconds << " s against " << peer[k + 1];
        }
    }
    std::cout << agreeing << " of " << compared << " corpus modules within 1 % of libopenmpt, with " << subSongs
              << " sub-songs; " << peersDisagree << " where libopenmpt and libxmp disagree; " << eightChannels
              << " read by libopenmpt with more than 4 channels; " << damaged << " lack patterns their order list names\n";
    EXPECT_GT(compared, 0);
}

}  // namespace
