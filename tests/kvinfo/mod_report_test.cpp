// kvinfo --mod: what the conversion would lose, listed so that a musician can fix it.
#include <gtest/gtest.h>

#include "modbuild/mod_builder.h"
#include "tests/kvinfo/kvinfo_run.h"

namespace {

// The module is stored under the fixed name SONG.MOD, so a second call with the same folder
// replaces the first module. kvinfo is given the bare name, which resolves because the folder is
// its working directory and which is also the prefix of each expected text.
RunResult reportOn(const TempFolder& folder, const std::vector<std::uint8_t>& module) {
    folder.write("SONG.MOD", module);
    return runKvinfo(folder, {"--mod", "SONG.MOD"});
}

// One damaged module gathers the losses, and the whole output is compared at the end. That fixes
// the wording and also the order: samples first, then the song and its length, then effects by
// number, then the instrument findings.
TEST(ModReport, EachDroppedFeatureIsListedWithItsPlaces) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64});
    mod.sample(2, {.lengthWords = 8, .volume = 70});
    // Position 1 names pattern 5 while the file holds only pattern 0. This gives two findings: the
    // missing pattern itself, and the count mismatch, since a highest number of 5 means 6 patterns
    // (0 to 5) against the 1 the file's length gives.
    mod.orders({0, 5});
    // The order table has 128 entries, so a length of 130 reaches two positions past its end.
    mod.songLength(130);
    // Row by row, one loss each, all on channel 1 unless said otherwise.
    const ModCell cells[] = {
        {.period = 428, .instrument = 1, .effect = 0x0, .param = 0x37},  // arpeggio
        {.period = 428, .effect = 0x4, .param = 0x44},                   // vibrato
        {.period = 428, .effect = 0x5, .param = 0x01},
        {.period = 428, .effect = 0x6, .param = 0x01},
        {.period = 428, .effect = 0x7, .param = 0x22},                   // tremolo
        {.period = 428, .effect = 0x8, .param = 0x80},
        {.period = 428, .effect = 0x9, .param = 0x10},                   // sample offset
        {.period = 428, .instrument = 1, .effect = 0xA, .param = 0x04},  // slide on a note
        {.effect = 0xB, .param = 0x01},                                  // position jump
        {.effect = 0xD, .param = 0x10},                                  // break target
        {.period = 428, .effect = 0xE, .param = 0x91},                   // extended
        {.effect = 0xF, .param = 0x00},                                  // speed 0
        {.effect = 0xF, .param = 0x7D},                                  // a tempo
        {.instrument = 2},                                               // no note
        {.period = 428, .instrument = 40},                               // no such sample
    };
    // A cell's index in the array is its row: the arpeggio is row 0, the unknown instrument 40 row
    // 14. Inserting a cell in the middle moves the row numbers in every expected line after it.
    int row = 0;
    for (const ModCell& cell : cells) mod.cell(0, row++, 1, cell);
    // Kept as the KV engine plays them: no finding.
    mod.cell(0, 20, 2, {.effect = 0xF, .param = 6});
    // A break to row 0 is kept; the same command with 0x10, on row 9 above, is reported for its
    // target.
    mod.cell(0, 21, 2, {.effect = 0xD, .param = 0});
    // Volume 0x40 is 64, the highest that is not reported; sample 2 is listed for its 70.
    mod.cell(0, 22, 2, {.period = 428, .instrument = 1, .effect = 0xC, .param = 0x40});
    // The same A04 as on row 7, but without a note. Only the slide that shares its cell with a
    // note is a loss.
    mod.cell(0, 23, 2, {.effect = 0xA, .param = 0x04});
    // A second vibrato shows the count and the list of places.
    mod.cell(0, 30, 3, {.period = 428, .effect = 0x4, .param = 0x01});
    mod.cell(0, 31, 3, {.period = 428, .effect = 0x4, .param = 0x02});
    // The fourth vibrato, counting the one on row 1. The report names three places and then puts
    // "...", so this cell shows only in the count of 4.
    mod.cell(0, 32, 3, {.period = 428, .effect = 0x4, .param = 0x03});

    TempFolder folder;
    RunResult result = reportOn(folder, mod.build());
    EXPECT_EQ(result.status, 2) << result.err;
    // Losses are the report's content, not errors: they go to standard output and leave standard
    // error empty.
    EXPECT_EQ(result.err, "");
    // The digits in brackets are the cell's effect and parameter in hexadecimal, so a cell at
    // fault only for its instrument shows 000. Rows 11 and 12 share one line because findings are
    // grouped by kind, here the F parameters 0x00 and 0x7D.
    EXPECT_EQ(result.out,
              "SONG.MOD: 1 patterns, song length 130, 2 samples with data\n"
              "dropped or changed by the conversion:\n"
              "  sample 2: volume 70 is above 64\n"
              "  song length 130: the positions after 128 are dropped\n"
              "  song position 1 names pattern 5, which the file does not hold (it holds 1)\n"
              "  the file's length gives 1 patterns, the order table names 6: the file is cut "
              "short, and the sample data is read from where patterns were\n"
              "  arpeggio (0): 1 cell: pattern 0 row 0 channel 1 (037)\n"
              "  vibrato (4): 4 cells: pattern 0 row 1 channel 1 (444), pattern 0 row 30 channel 3 "
              "(401), pattern 0 row 31 channel 3 (402), ...\n"
              "  tone portamento + volume slide (5): 1 cell: pattern 0 row 2 channel 1 (501)\n"
              "  vibrato + volume slide (6): 1 cell: pattern 0 row 3 channel 1 (601)\n"
              "  tremolo (7): 1 cell: pattern 0 row 4 channel 1 (722)\n"
              "  effect 8 (8): 1 cell: pattern 0 row 5 channel 1 (880)\n"
              "  sample offset (9): 1 cell: pattern 0 row 6 channel 1 (910)\n"
              "  volume slide (A): 1 cell: pattern 0 row 7 channel 1 (A04)\n"
              "  position jump (B): 1 cell: pattern 0 row 8 channel 1 (B01)\n"
              "  pattern break target (D): 1 cell: pattern 0 row 9 channel 1 (D10)\n"
              "  extended command (E): 1 cell: pattern 0 row 10 channel 1 (E91)\n"
              "  set speed/tempo parameter (F): 2 cells: pattern 0 row 11 channel 1 (F00), "
              "pattern 0 row 12 channel 1 (F7D)\n"
              "  instrument without a note, dropped: 1 cell: pattern 0 row 13 channel 1 (000)\n"
              "  instrument number above 31: 1 cell: pattern 0 row 14 channel 1 (000)\n");
}

// Sample data lies back to back in sample order, so a shortage falls on the last samples first:
// sample 1 keeps part of its data and sample 2 gets none.
TEST(ModReport, SampleDataMissingFromAShortFileIsCounted) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 100});
    mod.sample(2, {.lengthWords = 100});
    mod.orders({0});
    mod.patterns(1);
    std::vector<std::uint8_t> image = mod.build();
    // The full image is 1084 + 1024 + 200 + 200 = 2508 bytes, and 1184 remain. With 0 patterns the
    // sample data starts right after the header, which leaves 100 bytes, all of them for sample 1.
    image.resize(image.size() - 1024 - 300);  // pattern 0 and 300 bytes of sample data
    TempFolder folder;
    RunResult result = reportOn(folder, image);
    EXPECT_EQ(result.status, 2);
    // Only single lines are looked for here, so the order of the findings and any others beside
    // them are left open.
    EXPECT_NE(result.out.find("  the file's length gives 0 patterns, the order table names 1"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  sample 2: 200 bytes declared, 0 in the file\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  sample 1: 200 bytes declared, 100 in the file\n"),
              std::string::npos)
        << result.out;
}

TEST(ModReport, SamplesThatRefuseTheModuleAreAllListed) {
    ModBuilder mod;
    // Lengths count words of two bytes. 0x8000 words are 65536 bytes, one word more than the 65534
    // a sample may have, so this is the shortest length that is refused.
    mod.sample(2, {.lengthWords = 0x8000});
    mod.sample(5, {.lengthWords = 0xFFFF});
    mod.orders({0});
    mod.patterns(1);
    TempFolder folder;
    RunResult result = reportOn(folder, mod.build());
    EXPECT_EQ(result.status, 2);
    // The reason for the refusal names just the first sample at fault, but the list goes on to
    // sample 5, so both can be mended in one pass.
    EXPECT_EQ(result.out,
              "SONG.MOD: a MOD module the converter refuses\n"
              "dropped or changed by the conversion:\n"
              "  the module is refused: sample 2 is longer than 65534 bytes\n"
              "  sample 2: length word 0x8000 (65536 bytes) would refuse the module\n"
              "  sample 5: length word 0xFFFF (131070 bytes) would refuse the module\n"
              "  the patterns were not examined\n");
}

TEST(ModReport, ModuleThatConvertsWithoutLossExitsZero) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64});
    // The same pattern played twice: the song length is 2, the pattern count stays 1.
    mod.orders({0, 0});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    // A note without an instrument is no loss, unlike an instrument without a note.
    mod.cell(0, 1, 2, {.period = 428, .effect = 0x1, .param = 2});
    // The portamento speed is even; an odd one, like the 3 in mod_command_test.cpp, counts as a
    // slight change.
    mod.cell(0, 2, 3, {.period = 214, .effect = 0x3, .param = 4});
    mod.cell(0, 3, 4, {.effect = 0xF, .param = 31});
    TempFolder folder;
    RunResult result = reportOn(folder, mod.build());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out,
              "SONG.MOD: 1 patterns, song length 2, 1 samples with data\n"
              "nothing is dropped or changed\n");
}

TEST(ModReport, FileWithoutTagIsAnError) {
    TempFolder folder;
    // 2000 bytes reach well past the 1084-byte header, so the tag's place exists and it is the
    // tag, not the length, that fails.
    RunResult result = reportOn(folder, std::vector<std::uint8_t>(2000, 0));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "kvinfo: SONG.MOD: not a MOD module: no \"M.K.\" or \"FLT4\" tag at offset 1080\n");
}

}  // namespace
