// The song's length by tracker rules, against a plain reference walk that follows the
// same rules row by row and keeps every state it passes (no runs, no bounds but the rows):
// on the modules whose timing is hardest to follow and on random songs of loops, jumps,
// breaks, delays and missing patterns; and the rules' own cases, each with its figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_set>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "modbuild/tangled_timing.h"
#include "report/tracker_timing.h"

namespace {

constexpr int ROWS = 64;

struct Walked {
    double seconds = 0;
    std::int64_t rows = 0;
    bool loops = false;
    int loopTo = 0;
    int loopFrom = 0;
    bool endless = false;
    std::array<bool, ORDER_TABLE_SIZE> reached{};
};

struct Module {
    OrderList orders;
    std::vector<std::uint8_t> patterns;
};

Module moduleOf(const std::vector<std::uint8_t>& image) {
    ModSource source = ModSource::fromMemory(image);
    ModuleCheck check = checkModule(source);
    EXPECT_EQ(check.verdict, ModuleCheck::Verdict::Accepted);
    Module module;
    module.orders = check.header.orderList;
    std::size_t bytes = static_cast<std::size_t>(std::max<int>(check.header.patternCount, 0)) * 1024;
    bytes = std::min(bytes, image.size() - 1084);
    module.patterns.assign(image.begin() + 1084, image.begin() + 1084 + static_cast<std::ptrdiff_t>(bytes));
    return module;
}

TrackerTiming timingOf(const std::vector<std::uint8_t>& image) {
    Module module = moduleOf(image);
    return trackerTiming(module.orders, module.patterns);
}

// The rules, one row at a time, every state kept: position, row and the four loop counts.
Walked referenceWalk(const Module& module) {
    Walked walked;
    int positions = std::clamp<int>(module.orders.songLength, 0, ORDER_TABLE_SIZE);
    if (positions == 0) return walked;
    auto patternCount = static_cast<int>(module.patterns.size() / 1024);
    std::unordered_set<std::uint64_t> seen;
    int startRow[4] = {0, 0, 0, 0};
    int count[4] = {0, 0, 0, 0};
    int speed = 6;
    int tempo = 125;
    std::array<std::int64_t, 256> ticks{};
    int position = 0;
    int row = 0;
    int skipped = 0;
    while (true) {
        int pattern = module.orders.orders[static_cast<std::size_t>(position)];
        if (pattern >= patternCount) {
            if (++skipped > positions) break;
            position = (position + 1) % positions;
            row = 0;
            continue;
        }
        skipped = 0;
        std::uint64_t key = static_cast<std::uint64_t>(position) << 32 | static_cast<std::uint64_t>(row) << 24 |
                            static_cast<std::uint64_t>(count[0] << 12 | count[1] << 8 | count[2] << 4 | count[3]);
        if (!seen.insert(key).second) {
            walked.loops = true;
            walked.loopTo = position;
            break;
        }
        if (walked.rows == TRACKER_MAX_ROWS) {
            walked.endless = true;
            break;
        }
        walked.reached[static_cast<std::size_t>(position)] = true;
        int jump = -1;
        int breakTo = -1;
        int loopTo = -1;
        int delay = 0;
        for (int channel = 0; channel < 4; ++channel) {
            const std::uint8_t* cell = module.patterns.data() + pattern * 1024 + row * 16 + channel * 4;
            int effect = cell[2] & 15;
            int param = cell[3];
            if (effect == 0xB) {
                jump = param;
                breakTo = 0;
            } else if (effect == 0xD) {
                breakTo = (param >> 4) * 10 + (param & 15);
                if (breakTo >= ROWS) breakTo = 0;
            } else if (effect == 0xF && param >= 32) {
                tempo = param;
            } else if (effect == 0xF && param > 0) {
                speed = param;
            } else if (effect == 0xE && param >> 4 == 0xE) {
                delay = param & 15;
            } else if (effect == 0xE && param >> 4 == 0x6) {
                if ((param & 15) == 0) {
                    startRow[channel] = row;
                } else if (count[channel] == 0) {
                    count[channel] = param & 15;
                    loopTo = startRow[channel];
                } else if (--count[channel] != 0) {
                    loopTo = startRow[channel];
                }
            }
        }
        ++walked.rows;
        ticks[static_cast<std::size_t>(tempo)] += speed * (1 + delay);
        int from = position;
        if (loopTo >= 0) {
            row = loopTo;
            continue;
        }
        if (jump >= 0 || breakTo >= 0) {
            position = jump >= 0 ? jump : position + 1;
            row = breakTo >= 0 ? breakTo : 0;
            if (delay != 0 && ++row == ROWS) {
                ++position;
                row = 0;
            }
        } else if (++row == ROWS) {
            ++position;
            row = 0;
        } else {
            continue;
        }
        if (position >= positions) position = 0;
        walked.loopFrom = from;
    }
    for (int t = 32; t < 256; ++t) walked.seconds += static_cast<double>(ticks[static_cast<std::size_t>(t)]) * 2.5 / t;
    return walked;
}

void expectSameWalk(const TrackerTiming& timing, const Walked& reference, const std::string& what) {
    EXPECT_FALSE(timing.tangled) << what;
    EXPECT_DOUBLE_EQ(timing.seconds, reference.seconds) << what;
    EXPECT_EQ(timing.rows, reference.rows) << what;
    EXPECT_EQ(timing.endless, reference.endless) << what;
    EXPECT_EQ(timing.loops, reference.loops) << what;
    if (reference.loops) {
        EXPECT_EQ(timing.loopTo, reference.loopTo) << what;
        EXPECT_EQ(timing.loopFrom, reference.loopFrom) << what;
    }
    EXPECT_EQ(timing.reached, reference.reached) << what;
}

ModBuilder withSample() {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64});
    return mod;
}

// The worst cases are followed to the same end as row by row, or, where the walk's steps
// run out (the skip chain's song is endless, its two million rows a step a pass each),
// given up on no later than row by row.
TEST(TrackerTiming, TangledModulesFollowedAsRowByRow) {
    const std::pair<const char*, std::vector<std::uint8_t>> modules[] = {
        {"loops nested in four channels", nestedLoopsModule()},
        {"skip chain through missing patterns", missingSkipChainModule()},
        {"jumps on every row", jumpsEveryRowModule()},
        {"delays on every row", delaysEveryRowModule()},
    };
    for (const auto& [name, image] : modules) {
        Module module = moduleOf(image);
        TrackerTiming timing = trackerTiming(module.orders, module.patterns);
        Walked reference = referenceWalk(module);
        if (timing.tangled) {
            EXPECT_TRUE(reference.endless || reference.rows > timing.rows) << name;
            EXPECT_FALSE(timing.loops) << name;
            continue;
        }
        expectSameWalk(timing, reference, name);
    }
}

// Notes, and now and then a break, a jump, a loop (often across patterns), a delay, a
// speed or a tempo, in a song whose positions may name patterns the file lacks.
std::vector<std::uint8_t> randomSong(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    ModBuilder mod = withSample();
    int patterns = pick(1, 6);
    int positions = pick(1, 16);
    mod.patterns(patterns);
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < ROWS; ++row) {
            int roll = pick(0, 999);
            ModCell cell;
            if (roll < 8) cell = {.effect = 0xD, .param = pick(0, 6) * 16 + pick(0, 9)};
            else if (roll < 14) cell = {.effect = 0xB, .param = pick(0, positions + 1)};
            else if (roll < 30) cell = {.effect = 0xF, .param = pick(1, 31)};
            else if (roll < 40) cell = {.effect = 0xF, .param = pick(32, 255)};
            else if (roll < 55) cell = {.effect = 0xE, .param = 0xE0 + pick(0, 15)};
            else if (roll < 75) cell = {.effect = 0xE, .param = 0x60};
            else if (roll < 95) cell = {.effect = 0xE, .param = 0x60 + pick(1, 15)};
            mod.cell(p, row, pick(1, 4), cell);
        }
    }
    std::vector<int> orders;
    for (int k = 0; k < positions; ++k) orders.push_back(pick(0, patterns - (pick(0, 9) == 0 ? 0 : 1)));
    mod.orders(orders);
    return mod.build();
}

TEST(TrackerTiming, RandomSongsFollowedAsRowByRow) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        Module module = moduleOf(randomSong(seed));
        TrackerTiming timing = trackerTiming(module.orders, module.patterns);
        Walked reference = referenceWalk(module);
        if (timing.speedsReading) continue;  // a reading of its own, tested below
        expectSameWalk(timing, reference, "seed " + std::to_string(seed));
    }
}

// The rules' own cases, each with the length a tracker plays (libopenmpt's too: the peer
// tests compare them with it).
struct TimingCase {
    const char* name;
    std::vector<std::uint8_t> (*build)();
    double seconds;
    int loopTo;
};

const TimingCase TIMING_CASES[] = {
    // Two pattern delays on one row: the later channel's counts, 5 repeats of row 0.
    {"two delays, the last counts", [] {
         ModBuilder mod = withSample();
         mod.orders({0});
         mod.cell(0, 0, 1, {.effect = 0xE, .param = 0xE2});
         mod.cell(0, 0, 2, {.effect = 0xE, .param = 0xE5});
         return mod.build();
     }, 8.28, 0},
    {"a later EE0 cancels the delay", [] {
         ModBuilder mod = withSample();
         mod.orders({0});
         mod.cell(0, 0, 1, {.effect = 0xE, .param = 0xE5});
         mod.cell(0, 0, 2, {.effect = 0xE, .param = 0xE0});
         return mod.build();
     }, 7.68, 0},
    // A loop whose start was set in pattern 0 and whose end lies in pattern 1 jumps
    // forward in pattern 1; its count runs on through pattern 2 and the start again, so
    // the song plays all three twice more before the rows come back as they began.
    {"a loop across patterns", [] {
         ModBuilder mod = withSample();
         mod.orders({0, 1, 2});
         mod.patterns(3);
         mod.cell(0, 40, 1, {.effect = 0xE, .param = 0x60});
         mod.cell(1, 10, 1, {.effect = 0xE, .param = 0x62});
         return mod.build();
     }, 62.16, 0},
    // A loop left for good before its end: the song then loops with its count running,
    // through a position whose pattern the file lacks, to position 3, not the missing 2.
    {"a loop never ended, through a missing pattern", [] {
         ModBuilder mod = withSample();
         mod.orders({0, 2, 9, 1});
         mod.patterns(3);
         mod.cell(0, 40, 2, {.effect = 0xE, .param = 0x60});
         mod.cell(2, 10, 2, {.effect = 0xE, .param = 0x61});
         mod.cell(2, 50, 1, {.effect = 0xB, .param = 2});
         mod.cell(1, 63, 1, {.effect = 0xB, .param = 2});
         return mod.build();
     }, 18.00, 3},
};

TEST(TrackerTiming, RulesCases) {
    for (const TimingCase& c : TIMING_CASES) {
        TrackerTiming timing = timingOf(c.build());
        EXPECT_NEAR(timing.seconds, c.seconds, 0.005) << c.name;
        EXPECT_TRUE(timing.loops) << c.name;
        EXPECT_EQ(timing.loopTo, c.loopTo) << c.name;
        Module module = moduleOf(c.build());
        expectSameWalk(timing, referenceWalk(module), c.name);
    }
}

// Loops nested in three channels play 16^3 times their 62 rows and more: 254,000 rows, far
// below the bound, are followed to their end; in four channels, 4 million rows, the song
// is taken as endless at the bound.
TEST(TrackerTiming, EndlessOnlyPastTheRowBound) {
    const auto nested = [](int channels) {
        ModBuilder mod = withSample();
        for (int channel = 1; channel <= channels; ++channel) {
            mod.cell(0, 0, channel, {.effect = 0xE, .param = 0x60});
            mod.cell(0, 59 + channel, channel, {.effect = 0xE, .param = 0x6F});
        }
        mod.orders({0});
        return mod.build();
    };
    Module three = moduleOf(nested(3));
    TrackerTiming followed = trackerTiming(three.orders, three.patterns);
    EXPECT_FALSE(followed.endless);
    EXPECT_TRUE(followed.loops);
    EXPECT_GT(followed.rows, TRACKER_MAX_ROWS / 16);
    expectSameWalk(followed, referenceWalk(three), "three channels");

    TrackerTiming endless = timingOf(nested(4));
    EXPECT_TRUE(endless.endless);
    EXPECT_FALSE(endless.loops);
    EXPECT_EQ(endless.rows, TRACKER_MAX_ROWS);
    EXPECT_NEAR(endless.seconds, static_cast<double>(TRACKER_MAX_ROWS) * 0.12, 0.01);
}

// The budget counts the walk's steps, not the rows: loops nested in four channels with a
// timing effect on every row need a step a row, and run out of steps (a quarter million)
// long before the rows reach the bound; the song's timing is then too tangled to follow.
TEST(TrackerTiming, PastTheStepsTheTimingIsTangled) {
    TrackerTiming timing = timingOf(stepHeavyLoopsModule());
    EXPECT_TRUE(timing.tangled);
    EXPECT_FALSE(timing.endless);
    EXPECT_FALSE(timing.loops);
    EXPECT_EQ(timing.rows, TRACKER_MAX_STEPS);
}

// Sub-songs: from each position the main song never reaches, until a row some song has
// played; a single position is a song too.
TEST(TrackerTiming, SubSongsFromEachPositionNotReached) {
    ModBuilder mod = withSample();
    mod.orders({0, 1, 2, 3, 4, 5});
    mod.patterns(6);
    mod.cell(1, 63, 1, {.effect = 0xB, .param = 0});  // song 0-1
    mod.cell(2, 63, 1, {.effect = 0xB, .param = 2});  // a jingle at 2
    mod.cell(3, 0, 1, {.effect = 0xF, .param = 3});
    mod.cell(4, 63, 1, {.effect = 0xB, .param = 3});  // song 3-4, at speed 3
    mod.cell(5, 63, 1, {.effect = 0xB, .param = 1});  // 5 runs into song 0-1
    TrackerTiming timing = timingOf(mod.build());
    EXPECT_NEAR(timing.seconds, 15.36, 0.005);
    ASSERT_EQ(timing.subSongs.size(), 3u);
    const int expected[3][3] = {{2, 2, 768}, {3, 4, 768}, {5, 5, 768}};
    for (std::size_t k = 0; k < 3; ++k) {
        const TrackerSong& song = timing.subSongs[k];
        EXPECT_EQ(song.first, expected[k][0]) << k;
        EXPECT_EQ(song.last, expected[k][1]) << k;
        EXPECT_EQ(std::lround(song.seconds * 100), expected[k][2]) << k;
        EXPECT_TRUE(song.loops) << k;
    }
    EXPECT_EQ(timing.subSongs[1].loopTo, 3);
    EXPECT_EQ(timing.subSongs[2].loopTo, 1);
}

// A break on a delayed row that lands past the pattern's end passes over the next
// position: it plays no row there, and starts no sub-song there either.
TEST(TrackerTiming, APositionPassedOverStartsNoSubSong) {
    ModBuilder mod = withSample();
    mod.orders({0, 1, 2});
    mod.patterns(3);
    mod.cell(0, 10, 1, {.effect = 0xE, .param = 0xE1});
    mod.cell(0, 10, 2, {.effect = 0xD, .param = 0x63});
    TrackerTiming timing = timingOf(mod.build());
    EXPECT_FALSE(timing.reached[1]);
    EXPECT_TRUE(timing.reached[2]);
    EXPECT_TRUE(timing.subSongs.empty());
}

// Set-speed values of 32 and above that make the song last ten minutes or more read as
// tempos, and less read as speeds: the speeds' reading, as libopenmpt takes such a module;
// not where a row sets a speed and a tempo both, which only a tracker reading tempos does.
TEST(TrackerTiming, ImplausiblyLongTemposReadAsSpeeds) {
    const auto song = [](int positions, int tempoRow) {
        ModBuilder mod = withSample();
        mod.cell(0, 0, 1, {.effect = 0xF, .param = 0x1F});
        mod.cell(0, tempoRow, 2, {.effect = 0xF, .param = 0x20});
        mod.orders(std::vector<int>(static_cast<std::size_t>(positions), 0));
        return mod.build();
    };
    // Rows of 31 ticks at tempo 32 (2.42 s) against 32 ticks at 125 (0.64 s); the first
    // row at speed 31, tempo 125 (0.62 s), and each pattern's row 0 back at speed 31.
    TrackerTiming longSong = timingOf(song(4, 1));
    EXPECT_TRUE(longSong.speedsReading);
    EXPECT_NEAR(longSong.tempoSeconds, 0.62 + 255 * 31 * 2.5 / 32, 0.005);
    EXPECT_NEAR(longSong.seconds, 4 * (0.62 + 63 * 0.64), 0.005);
    // Under ten minutes the tempos stand.
    TrackerTiming shortSong = timingOf(song(3, 1));
    EXPECT_FALSE(shortSong.speedsReading);
    // A speed and a tempo on one row: tempos.
    TrackerTiming bothOnOneRow = timingOf(song(4, 0));
    EXPECT_FALSE(bothOnOneRow.speedsReading);
    EXPECT_NEAR(bothOnOneRow.seconds, 4 * 64 * 31 * 2.5 / 32, 0.005);
}

}  // namespace
