// Every row of the converter's translation tables, played: a MOD cell goes through the
// core's conversion and then the model, and the channel ends as docs/playback.md says.
// Before the cell under test (row 1, channel 1), row 0 starts sample 1 (volume 40, so 20)
// on channel 1 at period 428 (8268 Hz) and sample 2 (volume 64, so 32) on channel 2 at
// period 214, which leaves 16537 Hz as the frequency shared by all channels.
#include <gtest/gtest.h>

#include "core/convert_module.h"
#include "render/playback_model.h"
#include "render/song.h"
#include "modbuild/mod_builder.h"

namespace {

// Channel 1 once the events of row 1 are applied; no frames are mixed, so there is no sample
// position to compare.
struct Outcome {
    // True only if row 1 itself restarts the voice; the start in row 0 does not count.
    bool started;
    int instrument;
    // On the model's scale of 0 to 32, half the module's 0 to 64.
    std::int32_t volume;
    std::int32_t frequency;
};

// One case: the cell in the order period, instrument, effect, parameter, and the text that names
// it when a check fails.
struct TableRow {
    const char* what;
    ModCell cell;
    Outcome after;
};

constexpr std::int32_t OWN = 8268;      // channel 1 before the cell: period 428
// Not twice OWN: each frequency is the same dividend over its period, rounded down on its own.
constexpr std::int32_t SHARED = 16537;  // left by channel 2: period 214
constexpr std::int32_t NOTE = 11059;    // the cell's own note: period 320

// The slide rows work in periods: 0x10 takes 16 off, so 428 becomes 412 (8589 Hz) and 320 becomes
// 304 (11641 Hz). The portamento takes 16 on each of the 5 ticks after the first at speed 6: 428 -
// 80 = 348, 10169 Hz. Volume slide 0x01 lowers 20 to 18; with an instrument alone it still starts
// from the channel's 20, not from sample 2's 32. Set volume is halved, 0x20 giving 16, and capped
// at 32.
const TableRow ROWS[] = {
    {"note, effect 0: restart, volume kept", {320, 0, 0, 0}, {true, 1, 20, NOTE}},
    {"note and instrument, effect 0", {320, 2, 0, 0}, {true, 2, 32, NOTE}},
    {"instrument only, effect 0: dropped", {0, 2, 0, 0}, {false, 1, 20, OWN}},
    {"note under vibrato: pitch without restart", {320, 0, 4, 0x44}, {false, 1, 20, NOTE}},
    {"note and instrument under vibrato", {320, 2, 4, 0x44}, {true, 2, 32, NOTE}},
    {"instrument only under vibrato: shared pitch", {0, 2, 4, 0x44}, {false, 2, 32, SHARED}},
    {"nothing under vibrato", {0, 0, 4, 0x44}, {false, 1, 20, OWN}},
    {"note under a pitch slide: silent restart", {320, 0, 1, 0x10}, {true, 1, 0, 11641}},
    {"pitch slide alone: one step from the channel's period", {0, 0, 1, 0x10}, {false, 1, 20, 8589}},
    {"pitch slide with note and instrument", {320, 2, 1, 0x10}, {true, 2, 32, 11641}},
    {"pitch slide with instrument only: restart at the shared pitch", {0, 2, 1, 0x10}, {true, 2, 32, SHARED}},
    {"tone portamento: one step of 80 periods toward 254", {254, 0, 3, 0x10}, {false, 1, 20, 10169}},
    {"note under a volume slide: no restart, slid", {320, 0, 10, 0x01}, {false, 1, 18, NOTE}},
    {"volume slide alone", {0, 0, 10, 0x01}, {false, 1, 18, OWN}},
    {"volume slide with note and instrument: no slide", {320, 2, 10, 0x01}, {true, 2, 32, NOTE}},
    {"volume slide with instrument only: shared pitch", {0, 2, 10, 0x01}, {false, 2, 18, SHARED}},
    {"note with set volume", {320, 0, 12, 0x20}, {true, 1, 16, NOTE}},
    {"set volume alone", {0, 0, 12, 0x20}, {false, 1, 16, OWN}},
    {"set volume with instrument only: restart at the shared pitch", {0, 2, 12, 0x20}, {true, 2, 16, SHARED}},
    {"set volume above 64 plays as 32", {0, 0, 12, 0xFF}, {false, 1, 32, OWN}},
    {"note with a break", {320, 0, 13, 0}, {true, 1, 20, NOTE}},
    {"instrument only with a speed: dropped", {0, 2, 15, 3}, {false, 1, 20, OWN}},
    {"effect 8: nothing, whatever the cell holds", {320, 2, 8, 0}, {false, 1, 20, OWN}},
};

TEST(TranslationTablesPlayed, EachRowEndsTheChannelAsThePlaybackModelSays) {
    // A fresh module and player for each case, so no pitch, volume or instrument carries over from
    // the one before.
    for (const TableRow& r : ROWS) {
        ModBuilder mod;
        mod.sample(1, {.lengthWords = 4000, .volume = 40});
        mod.sample(2, {.lengthWords = 4000, .volume = 64});
        mod.orders({0});
        mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
        // Channel 2 comes after channel 1 in the row, so its frequency is the last one set. It
        // differs from channel 1's, which lets a case tell SHARED from OWN.
        mod.cell(0, 0, 2, {.period = 214, .instrument = 2});
        mod.cell(0, 1, 1, r.cell);
        MemoryConversion conversion = convertInMemory(mod.build());
        // A failed ASSERT leaves the whole test, later cases included; the EXPECTs below let the
        // loop go on.
        ASSERT_EQ(conversion.outcome, MemoryConversion::Outcome::Converted) << r.what;
        SongLoad load = loadSong(conversion.kv, true);
        ASSERT_EQ(load.problem, "") << r.what;
        Player player(load.song);
        // The first call applies row 0, the second the cell under test.
        ASSERT_TRUE(player.nextRow());
        ASSERT_TRUE(player.nextRow());
        const ChannelPlay& channel = player.state().channels[0];
        EXPECT_EQ(channel.started, r.after.started) << r.what;
        EXPECT_EQ(channel.instrument, r.after.instrument) << r.what;
        EXPECT_EQ(channel.volume, r.after.volume) << r.what;
        EXPECT_EQ(channel.frequency, r.after.frequency) << r.what;
    }
}

TEST(TranslationTablesPlayed, BreakAndSpeedCellsActOnTheSongWhateverTheirChannelSlot) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 100});
    // The pattern plays twice, to show where the break leads and that the speed carries over.
    mod.orders({0, 0});
    mod.cell(0, 1, 3, {.instrument = 1, .effect = 15, .param = 3});  // instrument dropped, speed kept
    mod.cell(0, 2, 4, {.effect = 13, .param = 0x10});               // break; its target row is lost
    SongLoad load = loadSong(convertInMemory(mod.build()).kv, true);
    Player player(load.song);
    std::vector<std::int64_t> lengths;
    std::vector<int> positions;
    while (player.nextRow()) {
        // In units of 1/8000 s, 160 for each tick of the speed.
        lengths.push_back(player.rowEnd() - player.rowStart());
        // Position and row in one number: a row stays below 64, so 102 can only be position 1, row
        // 2.
        positions.push_back(player.place().position * 100 + player.place().row);
    }
    // Row 0 lasts 6 x 160 = 960 at the default speed; speed 3 gives 480 from its own row on, also
    // when row 0 comes round again.
    EXPECT_EQ(lengths, (std::vector<std::int64_t>{960, 480, 480, 480, 480, 480}));
    // The second pass begins at 100, row 0, despite the break's parameter 0x10.
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 100, 101, 102}));
}

}  // namespace
