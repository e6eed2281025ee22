// kvplay --play's screen line and the rows its keys move to, as text and numbers.
#include <gtest/gtest.h>

#include "kvplay/command_line.h"
#include "kvplay/play_screen.h"
#include "report/module_analysis.h"

namespace {

// Feeds kvplay's play-mode helpers hand-made views, cell flags, song lengths and argument lists,
// and compares what comes back with exact text and row numbers, so no sound device or song file is
// needed. Most tests walk a table whose label is printed when a case fails. The tests share no
// state: each builds its own SongLength, cells or PlayView. The SongLength tables give the number
// of rows each song position plays, with 0 for a position that is skipped, and both the key moves
// and the check of --start work from that.
TEST(PlayScreen, LineShowsVersionPlaceTimeBarAndChangesAndFitsTheColumns) {
    PlayView view;
    view.position = 3;
    view.positions = 12;
    view.pattern = 5;
    view.row = 17;
    view.milliseconds = 42'900;
    view.lengthMilliseconds = 185'000;
    struct LineCase {
        const char* what;
        bool tracker, paused, changes;
        std::string notice;
        // 0 means no limit, as for a pipe. Any other value is a width that the line must not
        // exceed.
        std::size_t columns;
        std::string line;
    };
    // The bar fills 42.9/185 of its cells, rounded down: 3.7 of 16 gives 3. The full line is 82
    // characters, so 79 columns take 3 cells from the bar and leave 13. At 60 columns the text and
    // the changes need 62 without any bar, so the bar goes and the changes lose 2 characters.
    // Without changes, 14 cells fit. At 50 the cut falls after the space behind "pitch", and that
    // space is dropped too.
    const LineCase cases[] = {
        {"a pipe", false, false, true, "", 0,
         "A game  pos 3/12  pat 5  row 17  0:42/3:05  [===             ]  pitch slide 5/17/1"},
        {"paused B", true, true, true, "", 0,
         "B tracker  paused  pos 3/12  pat 5  row 17  0:42/3:05  [===             ]  pitch slide 5/17/1"},
        {"a notice takes the line", false, false, true, "not built in", 0, "A game  not built in"},
        {"79 columns: a shorter bar", false, false, true, "", 79,
         "A game  pos 3/12  pat 5  row 17  0:42/3:05  [===          ]  pitch slide 5/17/1"},
        {"60 columns: no bar, the changes cut", false, false, true, "", 60,
         "A game  pos 3/12  pat 5  row 17  0:42/3:05  pitch slide 5/17"},
        {"60 columns without changes: the bar", false, false, false, "", 60,
         "A game  pos 3/12  pat 5  row 17  0:42/3:05  [===           ]"},
        {"50 columns", false, false, true, "", 50, "A game  pos 3/12  pat 5  row 17  0:42/3:05  pitch"},
        {"20 columns", false, false, true, "", 20, "A game  pos 3/12  pa"},
    };
    for (const LineCase& c : cases) {
        view.tracker = c.tracker;
        view.paused = c.paused;
        view.notice = c.notice;
        view.changes = c.changes ? "pitch slide 5/17/1" : "";
        std::string line = playLine(view, c.columns);
        EXPECT_EQ(line, c.line) << c.what;
        if (c.columns != 0) {
            EXPECT_LE(line.size(), c.columns) << c.what;
        }
    }
    // The view still holds the last case's values, so the notice has to be cleared: a notice would
    // take the place of the bar.
    view.notice = "";
    view.milliseconds = 185'000;
    EXPECT_NE(playLine(view, 0).find("[================]"), std::string::npos);
    // With a length of 0 there is no fraction to compute; the bar has to come out empty, even
    // though the time still stands at 185 seconds.
    view.lengthMilliseconds = 0;  // an empty song
    EXPECT_NE(playLine(view, 0).find("[                ]"), std::string::npos);
}

TEST(PlayScreen, RowChangesNameTheReportsKindsAtTheRowsCellsWithTheirPlaces) {
    // Two patterns of cells, each marked as played and nothing else. The kinds are added with |=
    // so that this mark stays, and a row with no further bits yields no text.
    std::vector<std::uint32_t> cells(2 * ROWS_PER_PATTERN * CHANNEL_COUNT, CELL_PLAYED);
    // Cells lie pattern by pattern, row by row, then channel by channel. Channels count from 1
    // here, as in the texts, hence the -1; patterns and rows count from 0.
    auto at = [&cells](int pattern, int row, int channel) -> std::uint32_t& {
        return cells[static_cast<std::size_t>((pattern * ROWS_PER_PATTERN + row) * CHANNEL_COUNT + channel - 1)];
    };
    at(1, 12, 1) |= cellKindBit(ChangeKind::PitchSlideSpeed);
    at(1, 12, 3) |= cellKindBit(ChangeKind::SilentNote) | cellKindBit(ChangeKind::Effect);
    at(1, 13, 2) |= cellKindBit(ChangeKind::Finetune);
    // Channels come in ascending order. Within channel 3 the effect precedes the silent note
    // although the bits were named the other way round: the order belongs to rowChanges, since a
    // set of bits keeps none.
    EXPECT_EQ(rowChanges(cells, 1, 12),
              (std::vector<std::string>{"pitch slide 1/12/1", "effect 1/12/3", "silent note 1/12/3"}));
    EXPECT_EQ(rowChanges(cells, 1, 13), (std::vector<std::string>{"finetuned note 1/13/2"}));
    EXPECT_TRUE(rowChanges(cells, 0, 12).empty());
    EXPECT_TRUE(rowChanges(cells, 7, 0).empty());  // past the cells the report has
    EXPECT_TRUE(rowChanges({}, 0, 0).empty());     // a KV file: no report
}

TEST(PlayScreen, KeysMoveByPositionsAndRowBlocksOverTheRowsTheSongPlays) {
    SongLength length;
    length.positionRows = {64, 21, 0, 64};  // position 1 breaks after row 20, 2 is skipped
    using Move = std::optional<StartRow> (*)(const SongLength&, StartRow, int);
    struct MoveCase {
        const char* what;
        Move move;
        StartRow at;
        int delta;
        std::optional<StartRow> to;
    };
    // A block is 16 rows, so row 30 goes to 46. Moving down past a position's last row lands on
    // row 0 of the next played one, without carrying the remainder: 50 + 16 gives 1:0, not 1:2.
    // Moving up does carry: row 4 - 16 is -12, and 21 - 12 is row 9 of position 1. An empty result
    // means there is nowhere to move; a step up from 0:4 still stops at the song's first row.
    const MoveCase cases[] = {
        {"right", positionStep, {0, 30}, 1, StartRow{1, 0}},
        {"right over a skipped position", positionStep, {1, 5}, 1, StartRow{3, 0}},
        {"right at the last", positionStep, {3, 5}, 1, std::nullopt},
        {"left", positionStep, {3, 40}, -1, StartRow{1, 0}},
        {"left at the first", positionStep, {0, 40}, -1, std::nullopt},
        {"down", rowStep, {0, 30}, ROW_BLOCK, StartRow{0, 46}},
        {"down past the pattern", rowStep, {0, 50}, ROW_BLOCK, StartRow{1, 0}},
        {"down past the break", rowStep, {1, 10}, ROW_BLOCK, StartRow{3, 0}},
        {"down past the end", rowStep, {3, 50}, ROW_BLOCK, std::nullopt},
        {"up", rowStep, {3, 40}, -ROW_BLOCK, StartRow{3, 24}},
        {"up into the position before", rowStep, {3, 4}, -ROW_BLOCK, StartRow{1, 9}},
        {"up to the song's start", rowStep, {0, 4}, -ROW_BLOCK, StartRow{0, 0}},
        {"up at the song's start", rowStep, {0, 0}, -ROW_BLOCK, std::nullopt},
    };
    for (const MoveCase& c : cases) {
        std::optional<StartRow> to = c.move(length, c.at, c.delta);
        ASSERT_EQ(to.has_value(), c.to.has_value()) << c.what;
        // The assertion above has shown that both are empty or both are set, so this one check
        // covers reading c.to as well.
        if (!to) continue;
        EXPECT_EQ(to->position, c.to->position) << c.what;
        EXPECT_EQ(to->row, c.to->row) << c.what;
    }
    struct NearCase {
        StartRow at;
        std::optional<StartRow> to;
    };
    // A row past the break falls back to the last row played, 1:40 to 1:20. A skipped position
    // gives way to the start of the next played one, and past the end there is no row to offer.
    for (const NearCase& c : {NearCase{{0, 40}, StartRow{0, 40}}, NearCase{{1, 40}, StartRow{1, 20}},
                              NearCase{{2, 7}, StartRow{3, 0}}, NearCase{{4, 0}, std::nullopt}}) {
        std::optional<StartRow> to = playedRowNear(length, c.at);
        ASSERT_EQ(to.has_value(), c.to.has_value()) << c.at.position << ":" << c.at.row;
        if (!to) continue;
        EXPECT_EQ(to->position, c.to->position);
        EXPECT_EQ(to->row, c.to->row);
    }
}

TEST(PlayScreen, StartFaultSaysWhereTheSongHasRows) {
    SongLength length;
    length.positionRows = {64, 21, 0};
    // The first argument is the text as the user typed it, repeated in the message; the second is
    // the same place in numbers. An empty answer means the song can start there. With 21 rows in
    // position 1, row 20 is the last one accepted.
    EXPECT_EQ(startFault("0", {0, 0}, length), "");
    EXPECT_EQ(startFault("1:20", {1, 20}, length), "");
    EXPECT_EQ(startFault("1:21", {1, 21}, length), "--start 1:21: position 1 plays rows 0 to 20 (its pattern breaks there)");
    EXPECT_EQ(startFault("2", {2, 0}, length), "--start 2: position 2 is skipped: its pattern is missing");
    EXPECT_EQ(startFault("3", {3, 0}, length), "--start 3: the song has positions 0 to 2");
    EXPECT_EQ(startFault("0", {0, 0}, SongLength{}), "");  // an empty song starts and ends at once
    EXPECT_EQ(startFault("0:1", {0, 1}, SongLength{}), "--start 0:1: the song has no positions");
}

TEST(PlayScreen, CommandLineTakesPlayTrackerAndStart) {
    std::vector<std::string> words = {"kvplay", "-p", "--tracker", "--start", "12:3", "tune.mod"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    PlayRequest request;
    EXPECT_EQ(parseCommandLine(static_cast<int>(argv.size()), argv.data(), request), std::nullopt);
    EXPECT_TRUE(request.play);
    EXPECT_TRUE(request.tracker);
    EXPECT_EQ(request.start.position, 12);
    EXPECT_EQ(request.start.row, 3);
    EXPECT_EQ(request.startText, "12:3");
    // The parser refuses these without knowing any song: numbers out of range, no number at all, a
    // missing position and a third part. Whether an accepted place exists in the song is for
    // startFault to say.
    for (const char* wrong : {"128", "-1", "1:-1", "x", ":3", "1:2:3"}) {
        std::vector<std::string> bad = {"kvplay", "--start", wrong, "tune.mod"};
        std::vector<char*> badArgv;
        for (std::string& word : bad) badArgv.push_back(word.data());
        PlayRequest refused;
        EXPECT_NE(parseCommandLine(static_cast<int>(badArgv.size()), badArgv.data(), refused), std::nullopt) << wrong;
    }
}

}  // namespace
