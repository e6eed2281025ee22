// The grid and the dump of a small converted song, as kvinfo prints them, as the whole
// expected text: offsets, note names, and the column layout that fits an 80-column
// terminal. The summary itself is tested in-process in tests/report/kv_summary_test.cpp.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/kvinfo/kvinfo_run.h"
#include "tests/support/small_song.h"

namespace {

// Builds the expected text of one grid line. The row label, four cells of 15 characters, five bars
// and the "speed break" columns come to 3 + 60 + 5 + 11 = 79 characters. The cells must arrive
// already padded; the globals column may be short or empty.
std::string gridRow(int row, const char* ch1, const char* ch2, const char* ch3, const char* ch4,
                    const char* globals) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, " %02d|%s|%s|%s|%s|%s", row, ch1, ch2, ch3, ch4, globals);
    std::string line = buffer;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
}

// A dot and 14 blanks, the full width of a cell such as "I C-2     1  32", so the bars stay in
// line.
constexpr const char* EMPTY = ".              ";

std::string emptyGridRows(int from, int to) {
    std::string rows;
    for (int row = from; row < to; ++row) rows += gridRow(row, EMPTY, EMPTY, EMPTY, EMPTY, "");
    return rows;
}

void expectLinesFit(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
}

// The program prints the library's summary of the file it is given, and nothing on error.
TEST(KvSummary, ProgramPrintsTheSummaryOfTheFileItIsGiven) {
    TempFolder folder;
    convertWithKavrin(folder, smallSong());
    RunResult result = runKvinfo(folder, {"SONG.KV"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with("SONG.KV: valid KV file, 1168 bytes\n"
                                       "  song length  3 positions: 0 1 0\n"))
        << result.out;
}

TEST(KvSummary, PatternGridNamesKindsNotesAndVolumeScale) {
    TempFolder folder;
    convertWithKavrin(folder, smallSong());

    RunResult first = runKvinfo(folder, {"--pattern", "0", "SONG.KV"});
    EXPECT_EQ(first.status, 0) << first.err;
    std::string expected =
        "SONG.KV pattern 0: 537 bytes of rows\n"
        "I note+instrument  N note  P note, effect passed over  S instrument alone\n"
        "V volume  T tone portamento (ins: speed/2)  vol: 0-32, the MOD volume / 2\n"
        "row|1 note  ins vol|2 note  ins vol|3 note  ins vol|4 note  ins vol|speed break\n";
    // Set volume 0x20 halves to 16; the break's note carries sample 3's volume 40 halved;
    // the speed is the MOD speed parameter.
    expected += gridRow(0, "I C-2     1  32", EMPTY, "I C-3    --  16", EMPTY, "    6");
    expected += gridRow(1, EMPTY, EMPTY, EMPTY, "I B-3     3  20", "      break");
    expected += emptyGridRows(2, 64);
    EXPECT_EQ(first.out, expected);
    expectLinesFit(first.out);

    // Tone portamento: halved speed in the instrument column, no volume.
    RunResult second = runKvinfo(folder, {"--pattern=1", "SONG.KV"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find(gridRow(2, "T A-2     8  --", EMPTY, EMPTY, EMPTY, "")), std::string::npos)
        << second.out;
}

TEST(KvSummary, FrequencyThatIsNoNoteIsShownAsANumber) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8});
    mod.orders({0});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    // The cell has no period or instrument of its own, so the number shown comes from sliding the
    // note of row 0.
    mod.cell(0, 1, 1, {.effect = 0x1, .param = 2});  // portamento up: period 426
    TempFolder folder;
    convertWithKavrin(folder, mod.build());
    RunResult result = runKvinfo(folder, {"--pattern", "0", "SONG.KV"});
    EXPECT_EQ(result.status, 0) << result.err;
    // 3538968 / 426 = 8307, between C-2 and C#2.
    EXPECT_NE(result.out.find("\n 01|P  8307   0  32|"), std::string::npos) << result.out;
}

TEST(KvSummary, MissingPatternNamesWhatTheFileHolds) {
    TempFolder folder;
    convertWithKavrin(folder, smallSong());
    // 2 is within 0..255, so the command line is accepted and the request fails against what the
    // file holds; hence the error names the file and carries no usage hint.
    RunResult result = runKvinfo(folder, {"--pattern", "2", "SONG.KV"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kvinfo: SONG.KV: no pattern 2: it holds patterns 0 to 1\n");
}

TEST(KvDump, OneLinePerChunkHeaderAndPerRow) {
    TempFolder folder;
    convertWithKavrin(folder, smallSong());
    RunResult result = runKvinfo(folder, {"--dump", "SONG.KV"});
    EXPECT_EQ(result.status, 0) << result.err;
    auto emptyRows = [](int pattern, int from, int to) {
        std::string rows;
        for (int row = from; row < to; ++row) {
            rows += "p" + std::to_string(pattern) + (row < 10 ? " r0" : " r") + std::to_string(row) +
                    " - - - - | - - - -\n";
        }
        return rows;
    };
    // An event reads code in hex, argument, value and two volume bytes. In 82:1:8268:0:32 the
    // instrument is 1 and 8268 is 3538968 / 428 without its fraction; channel 1 has its volume in
    // the second byte, channels 3 and 4 in the first. Speed 960 is 6 x 160. Pattern 0 takes 13 +
    // 537 bytes, so pattern 1 starts at 19 + 550 = 569 and ends at 569 + 13 + 517 = 1099.
    std::string expected =
        "kv Mus1 format 0x10 header 7, 1168 bytes\n"
        "orders at 7, 3 entries: 0 1 0\n"
        "pattern 0 at 19, 537 bytes of rows, 64 rows\n"
        "p0 r00 82:1:8268:0:32 - 82:255:16537:16:0 - | 08:0:960:0:0 - - -\n"
        "p0 r01 - - - 82:3:31318:20:0 | 06:0:0:0:0 - - -\n";
    expected += emptyRows(0, 2, 64);
    expected += "pattern 1 at 569, 517 bytes of rows, 64 rows\n";
    expected += emptyRows(1, 0, 2);
    expected += "p1 r02 04:8:13932:0:0 - - - | - - - -\n";
    expected += emptyRows(1, 3, 64);
    // Two loop fields of 65535 mark a sample without a loop. A sample takes a 16-byte header and
    // then its data: 1099 + 16 + 16 = 1131, and 1131 + 16 + 20 = 1167.
    expected +=
        "sample 1 at 1099, 16 bytes, loop fields 65535 65535\n"
        "s1 +0000 00000000000000000000000000000000\n"
        "sample 3 at 1131, 20 bytes, loop fields 8 16\n"
        "s3 +0000 0000000000000000000000000000000000000000\n"
        "end at 1167\n";
    EXPECT_EQ(result.out, expected);
}

// Through git's textconv, a changed byte shows as the one row line that holds it.
TEST(KvDump, GitDiffThroughTheDumpShowsTheChangedRow) {
    TempFolder folder;
    std::vector<std::uint8_t> kv = convertWithKavrin(folder, smallSong());
    folder.write("A.KV", kv);
    // 31 is still within the volume range 0-32, so B.KV stays valid and is dumped rather than
    // refused.
    kv[37] = 31;  // pattern 0 row 0 channel 1: volume 32 becomes 31
    folder.write("B.KV", kv);
    folder.write(".gitattributes", std::string("*.KV diff=kv\n"));
    // git config without a scope writes to the repository it runs in, so there must be one before
    // the next step.
    RunResult init = runCommand(folder.path(), {"git", "init", "-q"});
    if (init.status != 0) GTEST_SKIP() << "git is not available: " << init.err;
    // The `kv` in the key must match diff=kv in .gitattributes. Git then runs this command with a
    // file's name added and compares the two outputs.
    RunResult config = runCommand(folder.path(), {"git", "config", "diff.kv.textconv", std::string(KVINFO_BINARY) + " --dump"});
    ASSERT_EQ(config.status, 0) << config.err;
    // --no-index compares two plain files that were never added. -U0 drops the context lines, so
    // the old and the new row stand next to each other, and --no-color keeps escape codes out of
    // them.
    RunResult diff = runCommand(folder.path(), {"git", "diff", "--no-index", "--no-color", "-U0", "A.KV", "B.KV"});
    EXPECT_EQ(diff.status, 1) << diff.err;  // the files differ
    EXPECT_NE(diff.out.find("\n-p0 r00 82:1:8268:0:32 - 82:255:16537:16:0 - | 08:0:960:0:0 - - -\n"
                            "+p0 r00 82:1:8268:0:31 - 82:255:16537:16:0 - | 08:0:960:0:0 - - -\n"),
              std::string::npos)
        << diff.out;
}

}  // namespace
