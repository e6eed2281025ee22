// The summary and the grid of a small converted song, checked line by line: offsets,
// payload sizes, event counts, the loop both ways, note names, and the column layout.
#include <gtest/gtest.h>

#include "tests/kvinfo/kvinfo_run.h"
#include "small_song.h"

namespace {

std::string gridRow(int row, const char* ch1, const char* ch2, const char* ch3, const char* ch4,
                    const char* globals) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, " %02d | %s | %s | %s | %s |%s\n", row, ch1, ch2, ch3, ch4,
                  globals);
    return buffer;
}

constexpr const char* EMPTY = ".. ... ..... ... ...";

TEST(KvSummary, SmallSongIsDescribedChunkByChunk) {
    TempFolder folder;
    convertWithKavrin(folder, smallSong());
    RunResult result = runKvinfo(folder, {"SONG.KV"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "SONG.KV: valid KV file, 1168 bytes\n"
              "song length 3: 0 1 0\n"
              "2 patterns\n"
              "  pattern   0 at      19: payload  537 bytes, 82=3 speed=1 break=1 empty=507\n"
              "  pattern   1 at     569: payload  517 bytes, TP=1 empty=511\n"
              "2 samples\n"
              "  sample  1 at    1099: length    16, no loop\n"
              "  sample  3 at    1131: length    20, loop stored 8..16, in the sample start 4 length 8\n"
              "file size 1168 = header 7 + orders 12 + patterns 1080 + samples 68 + end 1: the sum of "
              "the chunks\n");
}

TEST(KvSummary, PatternGridShowsKindInstrumentFrequencyNoteAndVolume) {
    TempFolder folder;
    convertWithKavrin(folder, smallSong());

    RunResult first = runKvinfo(folder, {"--pattern", "0", "SONG.KV"});
    EXPECT_EQ(first.status, 0) << first.err;
    std::string expected =
        "pattern 0: payload 537 bytes\n"
        "row | channel 1            | channel 2            | channel 3            | channel 4"
        "            | speed, break\n";
    // Set volume 0x20 halves to 16, on channel 3 in the first volume byte; the break's note
    // carries sample 3's volume 40 halved.
    expected += gridRow(0, "82   1  8268 C-2  32", EMPTY, "82 --- 16537 C-3  16", EMPTY,
                        " speed 960 (F06)");
    expected += gridRow(1, EMPTY, EMPTY, EMPTY, "82   3 31318 B-3  20", " break");
    for (int row = 2; row < 64; ++row) expected += gridRow(row, EMPTY, EMPTY, EMPTY, EMPTY, "");
    EXPECT_EQ(first.out, expected);

    // Tone portamento: halved speed in the instrument column, no volume.
    RunResult second = runKvinfo(folder, {"--pattern", "1", "SONG.KV"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find(gridRow(2, "TP   8 13932 A-2 ---", EMPTY, EMPTY, EMPTY, "")),
              std::string::npos)
        << second.out;
}

TEST(KvSummary, MissingPatternNamesWhatTheFileHolds) {
    TempFolder folder;
    convertWithKavrin(folder, smallSong());
    RunResult result = runKvinfo(folder, {"--pattern", "2", "SONG.KV"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kvinfo: SONG.KV: no pattern 2: it holds patterns 0 to 1\n");
}

}  // namespace
