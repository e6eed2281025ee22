// The progress line as a terminal shows it: the program runs on a pseudo-terminal, and
// every byte it writes there is played on a model of a 25-row screen whose cursor was
// first put where a user's earlier output would have left it.
#include <gtest/gtest.h>

#include <algorithm>

#include "modbuild/mod_builder.h"
#include "tests/e2e/program_run.h"
#include "tests/e2e/screen_model.h"

namespace {

const std::string CONVERTING = "Converting TUNE.MOD to TUNE.KV";

std::vector<std::string> numberedLines(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back("earlier line " + std::to_string(i));
    return lines;
}

// What a row shows after these texts were written over each other from column 1.
std::vector<std::string> overwritten(const std::vector<std::string>& texts) {
    std::vector<std::string> shown;
    std::string row;
    for (const std::string& text : texts) {
        row = text.size() >= row.size() ? text : text + row.substr(text.size());
        shown.push_back(row);
    }
    return shown;
}

std::string percentLine(int percent) { return " " + std::to_string(percent) + " % complete"; }

struct Start {
    const char* what;
    int earlierLines;  // printed before the program starts, from row 1
    int placeRow;      // the row the cursor is on after the "Converting " line
    int progressRow;
    std::vector<std::string> screen;  // rows 1 to 25 at the end
};

void PrintTo(const Start& start, std::ostream* out) { *out << start.what; }

std::vector<std::string> rows(std::vector<std::string> top) {
    top.resize(ScreenModel::ROWS);
    return top;
}

class ProgressOnScreen : public testing::TestWithParam<Start> {};

// The 2,108-byte module: one pattern, no sample data. Its drawings fall from the two-digit
// 51 to the one-digit 0, which leaves the old text's last "e" standing.
TEST_P(ProgressOnScreen, DrawsEveryStepOnOneRowBelowTheConvertingLine) {
    const Start& start = GetParam();
    TempFolder folder;
    std::vector<std::uint8_t> module = smallModule();
    ASSERT_EQ(module.size(), 2108u);
    folder.write("tune.mod", module);
    RunResult run = runKavrinOnTerminal(folder.path(), {"tune"});
    ASSERT_EQ(run.status, 0);

    ScreenModel screen;
    screen.print(numberedLines(start.earlierLines));
    std::size_t earlierEnds = screen.lineEnds().size();
    screen.feed(run.out);
    EXPECT_EQ(screen.unexpected(), std::vector<std::string>{});

    std::vector<std::string> texts{percentLine(51)};
    for (int k = 1; k <= 31; ++k) texts.push_back(percentLine(100 * (20 + 30 * (k - 1)) / 2108));
    texts.insert(texts.end(), {percentLine(51), percentLine(51)});
    texts.insert(texts.end(), 31, percentLine(100));
    texts.push_back(" 100 % complete");
    std::vector<std::string> expectedRows = overwritten(texts);
    ASSERT_EQ(texts[1], " 0 % complete");
    ASSERT_EQ(expectedRows[1], " 0 % completee");
    ASSERT_EQ(texts[31], " 43 % complete");

    // Line ends of the program: three of the banner, the "Converting " line, the one that
    // places the line, then one per drawing.
    const std::vector<ScreenModel::LineEnd>& ends = screen.lineEnds();
    ASSERT_EQ(ends.size(), earlierEnds + 5 + texts.size());
    EXPECT_EQ(ends[earlierEnds + 3].text, CONVERTING);
    ScreenModel::LineEnd placing = ends[earlierEnds + 4];
    EXPECT_EQ(placing.row, start.placeRow);
    EXPECT_EQ(placing.text, "");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE("drawing " + std::to_string(i + 1));
        const ScreenModel::LineEnd& drawn = ends[earlierEnds + 5 + i];
        EXPECT_EQ(drawn.row, start.progressRow);
        EXPECT_EQ(drawn.text, expectedRows[i]);
    }

    for (int r = 1; r <= ScreenModel::ROWS; ++r) {
        EXPECT_EQ(screen.row(r), start.screen[static_cast<std::size_t>(r - 1)]) << "row " << r;
    }
    EXPECT_EQ(screen.cursorRow(), start.progressRow + 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
}

std::vector<std::string> afterEarlier(int from, int to, std::vector<std::string> below) {
    std::vector<std::string> top;
    for (int i = from; i <= to; ++i) top.push_back("earlier line " + std::to_string(i));
    top.insert(top.end(), below.begin(), below.end());
    return rows(top);
}

const std::string BANNER1 = "MOD to KV converter";
const std::string BANNER2 = "Written by Orvin Kastell and Jarl Emmerick";

INSTANTIATE_TEST_SUITE_P(
    CursorRows, ProgressOnScreen,
    testing::Values(
        // The "Converting " line scrolled onto row 23; placing scrolls once more so that
        // the progress line's own line end never scrolls.
        Start{"LastScrollingRow", 20, 24, 23,
              afterEarlier(3, 20, {BANNER1, BANNER2, "", CONVERTING, " 100 % complete", ""})},
        Start{"RowAboveTheLast", 18, 23, 23,
              afterEarlier(1, 18, {BANNER1, BANNER2, "", CONVERTING, " 100 % complete", ""})},
        Start{"RowFive", 0, 5, 5, rows({BANNER1, BANNER2, "", CONVERTING, " 100 % complete"})},
        Start{"FullScreenAlreadyScrolling", 40, 24, 23,
              afterEarlier(23, 40, {BANNER1, BANNER2, "", CONVERTING, " 100 % complete", ""})}));

struct PercentCase {
    const char* what;
    std::vector<std::uint8_t> image;
    std::size_t drawings;  // before the final line
    std::vector<std::pair<std::size_t, std::string>> rowAfterDrawing;  // 0-based drawing
};

std::vector<std::uint8_t> moduleOf(int patterns, std::uint16_t sampleWords, std::size_t extra = 0) {
    ModBuilder mod;
    ModSample sample;
    sample.lengthWords = sampleWords;
    mod.orders({0}).patterns(patterns).sample(1, sample);
    mod.trailing(std::vector<std::uint8_t>(extra, 0));
    return mod.build();
}

std::vector<std::uint8_t> cutTo(std::vector<std::uint8_t> image, std::size_t length) {
    image.resize(length);
    return image;
}

// The share is rounded down, shown as it comes (above 100 when the sample headers declare
// more data than the file holds), and never limited.
TEST(ProgressPercentages, RoundDownAndShowValuesAboveHundred) {
    const PercentCase cases[] = {
        {"10,840 bytes", moduleOf(9, 270), 73, {{0, " 10 % complete"}, {1, " 0 % completee"}}},
        {"10,841 bytes", moduleOf(9, 270, 1), 73, {{0, " 9 % complete"}, {1, " 0 % complete"}}},
        {"100,000 bytes", moduleOf(96, 306), 160, {{0, " 1 % complete"}, {1, " 0 % complete"}, {129, " 99 % complete"}, {130, " 100 % complete"}}},
        // Sample 1 declares 2,200 bytes of a 2,108-byte file: no pattern fits.
        {"declared data past the end", cutTo(moduleOf(1, 1100), 2108), 64,
         {{33, " 51 % complete"}, {34, " 155 % complete"}, {63, " 155 % complete"}}},
    };
    for (const PercentCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("tune.mod", c.image);
        RunResult run = runKavrinOnTerminal(folder.path(), {"tune"});
        EXPECT_EQ(run.status, 0);
        ScreenModel screen;
        screen.feed(run.out);
        const std::vector<ScreenModel::LineEnd>& ends = screen.lineEnds();
        // Notes on the module may follow the final line.
        ASSERT_GE(ends.size(), 5 + c.drawings + 1);
        for (const auto& [drawing, text] : c.rowAfterDrawing) {
            EXPECT_EQ(ends[5 + drawing].text, text) << "drawing " << drawing;
        }
        EXPECT_EQ(ends[5 + c.drawings].text, " 100 % complete");
    }
}

}  // namespace
