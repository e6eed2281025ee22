// What the listener hears first, each finding on a small module of its own: the channels
// the game leaves silent where a tracker sounds them (how many rows, where first, what
// starts it), the song's length and pace against a tracker and why, the channels on the
// other side; and the same lines in the text, the JSON and the API.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbuild/mod_builder.h"
#include "report/mod_report.h"

namespace {

ModBuilder base() {
    ModBuilder mod;
    ModSample looped{.lengthWords = 8, .volume = 64, .loopStartWords = 0, .loopLengthWords = 8,
                     .data = std::vector<std::uint8_t>(16, 40)};
    mod.sample(1, looped).sample(2, looped).orders({0}).patterns(1);
    return mod;
}

std::vector<std::string> linesOf(const std::vector<std::uint8_t>& module) {
    ModReport report = reportModule("SONG.MOD", module, false, TextStyle::plain());
    EXPECT_EQ(report.verdict, ModReport::Verdict::Converts);
    // The text opens with them, after the header block.
    std::size_t at = report.text.find("what the listener hears:\n");
    if (!report.listener.lines.empty()) {
        EXPECT_NE(at, std::string::npos) << report.text;
        std::size_t losses = report.text.find("dropped or changed");
        if (losses != std::string::npos) {
            EXPECT_LT(at, losses) << report.text;
        }
    } else {
        EXPECT_EQ(at, std::string::npos) << report.text;
    }
    return report.listener.lines;
}

constexpr const char* SIDES_2 =
    "channel 2 sits on the other side: a tracker plays channels 1 and 4 left, 2 and 3 right; the game 1 and 2 left, "
    "3 and 4 right";

struct Case {
    const char* name;
    std::vector<std::uint8_t> (*module)();
    std::vector<std::string> lines;
};

const Case CASES[] = {
    // A note without an instrument under a pitch slide is written at volume 0: the channel
    // is silent from there to the pattern's end, where a tracker plays the note.
    {"silent-note",
     [] {
         ModBuilder mod = base();
         mod.cell(0, 0, 3, {.period = 428, .instrument = 1});
         mod.cell(0, 1, 3, {.period = 428, .effect = 0x1, .param = 0x01});
         return mod.build();
     },
     {"channel 3 silent in the game for 63 rows of its 64 where a tracker sounds it, first at position 0 row 1 "
      "(pattern 0); the longest stretch follows 0/1/3 (101) silent note"}},
    // Fine volume slides up from 0, dropped: the game stays silent.
    {"fine-volume-dropped",
     [] {
         ModBuilder mod = base();
         mod.cell(0, 0, 1, {.period = 428, .instrument = 1, .effect = 0xC, .param = 0});
         for (int row = 1; row < 33; ++row) mod.cell(0, row, 1, {.effect = 0xE, .param = 0xA2});
         return mod.build();
     },
     {"channel 1 silent in the game for 62 rows of its 64 where a tracker sounds it, first at position 0 row 2 "
      "(pattern 0); the longest stretch follows 0/2/1 (EA2) fine volume slide EAx, EBx dropped"}},
    // A volume slide at speed 3 moves as far as at speed 6 in the game: twice a tracker's,
    // so the game is much quieter long before a tracker fades.
    {"volume-slide-off-speed-6",
     [] {
         ModBuilder mod = base();
         mod.cell(0, 0, 1, {.period = 428, .instrument = 1, .effect = 0xF, .param = 3});
         for (int row = 1; row < 64; ++row) mod.cell(0, row, 1, {.effect = 0xA, .param = 0x01});
         return mod.build();
     },
     {"channel 1 silent or much quieter in the game for 20 rows of its 64 where a tracker sounds it (15 silent), "
      "first at position 0 row 11 (pattern 0); the longest stretch follows 0/11/1 (A01) volume slide off speed 6"}},
    // A tempo the game drops: rows of speed 6 at 125 beats a minute, not 142.
    {"tempo-dropped",
     [] {
         ModBuilder mod = base();
         mod.cell(0, 0, 1, {.period = 428, .instrument = 1, .effect = 0xF, .param = 0x8E});
         return mod.build();
     },
     {"the song lasts 0:07.68 in the game, 0:06.76 in a tracker: 14 % longer; F8E dropped: 12 % slower"}},
    // A jump back the game does not follow: as long, more rows.
    {"jump-dropped",
     [] {
         ModBuilder mod = base();
         mod.orders({0, 0});
         mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
         mod.cell(0, 31, 1, {.effect = 0xB, .param = 0});
         return mod.build();
     },
     {"the song lasts 0:15.36 in the game, 0:03.84 in a tracker: 4 times as long; 96 rows more (position jumps "
      "(Bxx) dropped; 1 position a tracker never reaches played; a tracker's loop not followed)"}},
    // Channels 1 and 3 keep their sides; 2 and 4 do not, once they sound.
    {"sides-kept", [] {
         ModBuilder mod = base();
         mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
         mod.cell(0, 0, 3, {.period = 428, .instrument = 2});
         return mod.build();
     }, {}},
    {"channel-2", [] {
         ModBuilder mod = base();
         mod.cell(0, 0, 2, {.period = 428, .instrument = 1});
         return mod.build();
     }, {SIDES_2}},
    {"channels-2-and-4", [] {
         ModBuilder mod = base();
         mod.cell(0, 0, 2, {.period = 428, .instrument = 1});
         mod.cell(0, 0, 4, {.period = 428, .instrument = 2});
         return mod.build();
     }, {"channels 2 and 4 sit on the other side: a tracker plays channels 1 and 4 left, 2 and 3 right; the game 1 "
         "and 2 left, 3 and 4 right"}},
    // A sample without data sounds in neither: nothing to tell.
    {"empty-sample-on-channel-4", [] {
         ModBuilder mod = base();
         mod.sample(3, {.lengthWords = 0});
         mod.cell(0, 0, 4, {.period = 428, .instrument = 3});
         return mod.build();
     }, {}},
};

TEST(ListenerView, EachFindingWithItsNumbersPlaceAndCause) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(c.module()), c.lines);
    }
}

// Fewer than QUIET_ROWS_TOLD rows of quiet are not told.
TEST(ListenerView, AShortStretchIsNotTold) {
    ModBuilder mod = base();
    mod.cell(0, 0, 3, {.period = 428, .instrument = 1});
    mod.cell(0, 1, 3, {.period = 428, .effect = 0x1, .param = 0x01});
    mod.cell(0, 1 + QUIET_ROWS_TOLD - 1, 3, {.period = 428, .instrument = 1});
    ModReport report = reportModule("SONG.MOD", mod.build(), false, TextStyle::plain());
    EXPECT_TRUE(report.listener.quiet.empty()) << report.text;
    mod.cell(0, 1 + QUIET_ROWS_TOLD - 1, 3, {});
    mod.cell(0, 1 + QUIET_ROWS_TOLD, 3, {.period = 428, .instrument = 1});
    report = reportModule("SONG.MOD", mod.build(), false, TextStyle::plain());
    ASSERT_EQ(report.listener.quiet.size(), 1u) << report.text;
    EXPECT_EQ(report.listener.quiet[0].rows, QUIET_ROWS_TOLD);
}

// The JSON holds the same findings as data and the lines as the text gives them; the kinds
// come ordered by the channel-rows they make sound different.
TEST(ListenerView, TheJsonHoldsTheFindingsAndTheKindsComeByRowsHeard) {
    ModBuilder mod = base();
    mod.cell(0, 0, 3, {.period = 428, .instrument = 1});
    mod.cell(0, 1, 3, {.period = 428, .effect = 0x1, .param = 0x01});  // 63 rows silent
    mod.cell(0, 5, 1, {.period = 428, .instrument = 1, .effect = 0x4, .param = 0x11});  // one vibrato
    std::vector<std::uint8_t> module = mod.build();
    ModReport report = reportModule("SONG.MOD", module, false, TextStyle::plain());
    std::string json = modJsonDocument("SONG.MOD", module, report);
    EXPECT_NE(json.find("\"listener\": {"), std::string::npos) << json;
    EXPECT_NE(json.find("\"otherSide\": []"), std::string::npos) << json;
    EXPECT_NE(json.find("\"silentRows\": 63"), std::string::npos) << json;
    EXPECT_NE(json.find("\"text\": \"(101) silent note\""), std::string::npos) << json;
    EXPECT_NE(json.find(report.listener.lines[0]), std::string::npos) << json;
    std::vector<std::string> kinds;
    for (const Loss& loss : report.losses) kinds.push_back(loss.kind);
    // The silent note starts 63 quiet rows; the slide's own speed, one cell; the vibrato one.
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], "silent-note") << report.text;
    EXPECT_GT(report.losses[0].heardRows, report.losses[1].heardRows);
}

}  // namespace

namespace {

// kavrin's note for the song's timing (and the API's) gives the numbers, as the report does.
TEST(ListenerView, TheNoteGivesTheTimingWithItsNumbers) {
    ModBuilder mod = base();
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1, .effect = 0xF, .param = 0x8E});
    ModReport report = reportModule("SONG.MOD", mod.build(), false, TextStyle::plain());
    std::string timing;
    for (const ConversionNote& note : conversionNotes(report.analysis)) {
        if (note.kind == "song-timing") timing = note.text;
    }
    EXPECT_EQ(timing, "the song lasts 0:07.68 in the game, 0:06.76 in a tracker: 14 % longer; F8E dropped: 12 % slower");
    ASSERT_FALSE(report.listener.lines.empty());
    EXPECT_EQ(report.listener.lines[0], timing);
    EXPECT_EQ(report.listener.pacePercent, -12);
    EXPECT_EQ(report.listener.lengthPercent, 14);
    EXPECT_EQ(report.listener.paceCause, "F8E dropped");
}

}  // namespace
