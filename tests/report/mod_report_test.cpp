// The report of what a conversion would lose, in-process: each kind once with its count and
// first places, so that a musician can fix the song; status 1 for a refused module, 2 for losses.
#include <gtest/gtest.h>

#include <sstream>

#include "modbuild/mod_builder.h"
#include "report/mod_report.h"

namespace {

// The report as kvinfo --mod prints it for a file named SONG.MOD: its status and its text.
struct Shown {
    int status = 0;
    // Needed beside the status, since a refused module and a file that is no module both give
    // status 1.
    ModReport::Verdict verdict = ModReport::Verdict::NotAMod;
    std::string out;
};

// The fixed name and the plain style keep the text the same from run to run, so the tests can
// compare it literally.
Shown reportOn(const std::vector<std::uint8_t>& module) {
    ModReport report = reportModule("SONG.MOD", module, false, TextStyle::plain());
    return {report.status, report.verdict, report.text};
}

// Builds the module behind the full report below. Nearly every number and place in that expected
// text follows from a cell, sample or order set here, so a change here has to be carried through
// there.
ModBuilder everyLoss() {
    ModBuilder mod;
    mod.title("lossy");
    mod.sample(1, {.lengthWords = 8, .volume = 64, .name = "lead"});
    // Volume 70 is above the limit of 64. The loop is given in words and reported in bytes: start
    // 2 becomes 4, length 3 becomes 6, which ends at byte 10 of 16.
    mod.sample(2, {.lengthWords = 8, .volume = 70, .loopStartWords = 2, .loopLengthWords = 3,
                   .name = "too loud"});
    // Position 1 and every odd one after it name pattern 5, which the file lacks: one line.
    std::vector<int> entries;
    // 64 even positions play pattern 0 and 64 odd ones name pattern 5. Since 5 is the highest
    // number named, the report speaks of 6 patterns, of which the file holds 1.
    for (int k = 0; k < 128; ++k) entries.push_back(k % 2 == 0 ? 0 : 5);
    mod.orders(entries);
    // Overrides the length byte only: the table has room for 128 entries, so a length of 130 is
    // reported as 2 positions dropped.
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
        {.effect = 0xB, .param = 0x00},                                  // position jump
        {.period = 428, .effect = 0xE, .param = 0x91},                   // extended
        {.effect = 0xF, .param = 0x00},                                  // speed 0
        {.effect = 0xF, .param = 0x7D},                                  // a tempo
        {.instrument = 2},                                               // no note
        {.period = 428, .instrument = 40},                               // no such sample
        {.period = 428, .instrument = 31},                               // the last sample: kept
        {.period = 428, .instrument = 1, .effect = 0x8},                 // only effect 8 lost
    };
    // The index in the table is the row in the pattern. An entry inserted in the middle moves the
    // places of all entries after it, and the jump in row 8 decides how much a tracker plays.
    int row = 0;
    for (const ModCell& cell : cells) mod.cell(0, row++, 1, cell);
    // A break target; the rows after the break never play, so their cells are not counted.
    mod.cell(0, 39, 1, {.effect = 0xD, .param = 0x10});
    // A vibrato behind the break in row 39. If it were counted, the report would say 5 vibratos;
    // the expected 4 are those in rows 1, 30, 31 and 32.
    mod.cell(0, 40, 1, {.period = 428, .effect = 0x4, .param = 0x44});
    // Kept as the KV engine plays them: no finding.
    mod.cell(0, 20, 2, {.effect = 0xF, .param = 6});
    // Stands in the same row as the break to row 10. A target of row 0 is what the engine does
    // anyway, so only the cell on channel 1 is listed.
    mod.cell(0, 39, 2, {.effect = 0xD, .param = 0});
    // Volume 0x40 is 64, the highest allowed, on a note that has its instrument: nothing here is
    // lost.
    mod.cell(0, 22, 2, {.period = 428, .instrument = 1, .effect = 0xC, .param = 0x40});
    // Unlike the slide in row 7, this one has no note or instrument beside it, so the slide is
    // kept and appears under the slight shifts instead of the losses.
    mod.cell(0, 23, 2, {.effect = 0xA, .param = 0x04});  // at speed 6: a slight shift
    // More vibratos: one line with the count and the first three places.
    mod.cell(0, 30, 3, {.period = 428, .effect = 0x4, .param = 0x01});
    // Together with the vibratos in rows 1, 30 and 32 this passes the limit of three places: the
    // line counts 4 cells, lists rows 1, 30 and 31 and ends in dots.
    mod.cell(0, 31, 3, {.period = 428, .effect = 0x4, .param = 0x02});
    mod.cell(0, 32, 3, {.period = 428, .effect = 0x4, .param = 0x03});
    return mod;
}

// Compares the complete text, so the wording, the order of the kinds, the wrapping and the
// arithmetic are all pinned at once. A deliberate change to any advice or heading means editing
// the expected text here as well.
TEST(ModReport, EachKindOfLossOnceWithItsCountAndFirstPlaces) {
    // Each of the 64 positions that play pattern 0 ends at the break in row 39: 2560 rows
    // of speed 6. A tracker follows the jump in row 8 back to position 0.
    Shown result = reportOn(everyLoss().build());
    // Losses give status 2, yet the verdict stays Converts: a KV file can still be written.
    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_EQ(result.verdict, ModReport::Verdict::Converts);
    // The numbers can be checked by hand. The module is 1084 bytes of header, 1024 of pattern and
    // 32 of samples, 2140 in all; the KV chunks 7, 137, 615, 64 and 1 add up to 824. A row at
    // speed 6 lasts 0.12 s, so 2560 rows take 307.2 s, or 5:07.20. A tracker plays rows 0 to 8 and
    // jumps back: 9 rows, 1.08 s, which leaves 2551 rows more and a ratio of 284. Of the 64
    // positions with pattern 0, 63 are left unreached.
    EXPECT_EQ(result.out,
              "SONG.MOD: MOD module, 2140 bytes, converts to a KV file of 824 bytes\n"
              "  title        \"lossy\"\n"
              "  tag          M.K.\n"
              "  song length  128 positions: 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0\n"
              "               5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5\n"
              "               0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0\n"
              "               5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5 0 5\n"
              "               0 5 0 5\n"
              "  duration     5:07.20 by the order list, 2560 rows, 64 speed events; 64\n"
              "               positions name a pattern the file lacks\n"
              "  patterns     1 (0), 602 bytes of rows\n"
              "  samples      2 with data, 32 bytes\n"
              "  KV chunks    header 7, orders 137, patterns 615, samples 64, end 1\n"
              "  tracker      0:01.08 by tracker rules, then loops to position 0 from position\n"
              "               0; positions 2, 4, 6, 8, ... (63 in all) never reached, by\n"
              "               tracker rules 63 songs of their own: 2 (0:01.08), 4 (0:01.08), 6\n"
              "               (0:01.08), 8 (0:01.08), ...\n"
              "sample name                   length volume  loop\n"
              "     1 lead                       16     64  none\n"
              "     2 too loud                   16     70  start 4, length 6\n"
              "what the listener hears:\n"
              "  the song lasts 5:07.20 in the game, 0:01.08 in a tracker: 284 times as long;\n"
              "    2551 rows more (position jumps (Bxx), break targets (Dxx), F00 dropped; 63\n"
              "    positions a tracker never reaches played; a tracker's loop not followed)\n"
              "  channel 1 silent in the game for 1664 rows of its 2560 where a tracker sounds\n"
              "    it, first at position 0 row 13 (pattern 0); the longest stretch follows\n"
              "    0/15/1 (800) panning dropped\n"
              "  channel 2 sits on the other side: a tracker plays channels 1 and 4 left, 2 and\n"
              "    3 right; the game 1 and 2 left, 3 and 4 right\n"
              "dropped or changed by the conversion (cells as pattern/row/channel):\n"
              "  song length 130 is above 128, 2 positions dropped\n"
              "    to avoid it: keep the song to 128 positions\n"
              "  song positions naming a pattern the file lacks, 64 positions: 1 (pattern 5),\n"
              "    3 (pattern 5), 5 (pattern 5), ...\n"
              "  the file's length holds 1 of the 6 patterns the order table names; the sample\n"
              "    data is read from where patterns were\n"
              "  sample volume above 64, 1 sample: 2 (volume 70)\n"
              "    to avoid it: set the sample's volume to 64 or less\n"
              "  the game plays the order list straight through, 5:07.20, against 0:01.08 by\n"
              "    tracker rules, then loops to position 0 from position 0; positions 2, 4, 6,\n"
              "    8, ... (63 in all) never reached, by tracker rules 63 songs of their own: 2\n"
              "    (0:01.08), 4 (0:01.08), 6 (0:01.08), 8 (0:01.08), ...\n"
              "    to avoid it: convert only what a tracker plays: kavrin --positions 0-0;\n"
              "      position 2 is a song of its own (0:01.08): kavrin --positions 2-2;\n"
              "      position 4 is a song of its own (0:01.08): kavrin --positions 4-4;\n"
              "      position 6 is a song of its own (0:01.08): kavrin --positions 6-6;\n"
              "      position 8 is a song of its own (0:01.08): kavrin --positions 8-8; and 59\n"
              "      more songs (kvinfo --json lists them)\n"
              "  panning (8), 2 cells: 0/5/1 (880), 0/15/1 (800)\n"
              "    to avoid it: pan in the game instead: the KV engine has no panning\n"
              "  note without an instrument under a volume slide or an effect the KV engine\n"
              "    does not play: the sample is not restarted, only its pitch changes, 8 cells:\n"
              "    0/1/1 (444), 0/3/1 (601), 0/4/1 (722), ...\n"
              "    to avoid it: give the note its instrument number\n"
              "  vibrato (4), 4 cells: 0/1/1 (444), 0/30/3 (401), 0/31/3 (402), ...\n"
              "    to avoid it: write the vibrato out as small pitch slides (1xx, 2xx), or\n"
              "      leave it out\n"
              "  instrument number above 31, 1 cell: 0/13/1 (000) instrument 40\n"
              "  arpeggio (0), 1 cell: 0/0/1 (037)\n"
              "    to avoid it: write the arpeggio out as notes on successive rows\n"
              "  tone portamento + volume slide (5), 1 cell: 0/2/1 (501)\n"
              "    to avoid it: split it: a tone portamento (3xx) and a volume slide on the\n"
              "      rows after\n"
              "  vibrato + volume slide (6), 1 cell: 0/3/1 (601)\n"
              "    to avoid it: keep the volume slide (Axy) and leave the vibrato out\n"
              "  tremolo (7), 1 cell: 0/4/1 (722)\n"
              "    to avoid it: write the tremolo out as volume changes (Cxx) on successive\n"
              "      rows\n"
              "  sample offset (9), 1 cell: 0/6/1 (910)\n"
              "    to avoid it: cut the sample so that it starts where the offset points\n"
              "  volume slide on a note with an instrument (the sample's volume is taken\n"
              "    instead) (A), 1 cell: 0/7/1 (A04)\n"
              "    to avoid it: start the slide on the row after the note, or set the volume\n"
              "      with C\n"
              "  position jump (B), 1 cell: 0/8/1 (B00)\n"
              "    to avoid it: arrange the order list so that it plays straight through\n"
              "  pattern break target (D), 1 cell: 0/39/1 (D10)\n"
              "    to avoid it: break to row 0 only (D00): the engine always goes to row 0\n"
              "  set tempo (F), 1 cell: 0/11/1 (F7D)\n"
              "    to avoid it: use speeds 1 to 31 (F01-F1F): the engine has no tempo; at tempo\n"
              "      T, speed s lasts as speed s*125/T does at 125\n"
              "  retrigger E9x, 1 cell: 0/9/1 (E91)\n"
              "    to avoid it: write each retrigger out as a note of its own row (at a higher\n"
              "      speed if need be)\n"
              "  speed 0 F00, which stops a tracker or is passed over, 1 cell: 0/10/1 (F00)\n"
              "    to avoid it: leave it out; end the order list where the song should end\n"
              "  instrument without a note (dropped), 1 cell: 0/12/1 (000)\n"
              "    to avoid it: give the instrument a note, or set the volume with C\n"
              "slight shifts, heard only side by side:\n"
              "  volume slide at speed 6: the game moves the whole row's slide at the row's\n"
              "    start, odd depths rounded (A01 fades out in 16 rows, in a tracker in 13; A0F\n"
              "    silences at once, in a tracker over 80 ms), 1 cell: 0/23/2 (A04)\n"
              "    to avoid it: slide by even depths, or expect the difference\n");
}

TEST(ModReport, FileTooShortForItsPatternsSaysSoInWords) {
    // The header alone: the declared samples leave no room for any pattern.
    ModBuilder mod;
    // 100 words are 200 bytes, which the header goes on declaring after the data is cut off.
    mod.sample(1, {.lengthWords = 100});
    mod.orders({0, 1, 2});
    mod.patterns(3);
    std::vector<std::uint8_t> image = mod.build();
    // 1084 bytes are the title, 31 sample headers, the order table and the tag. Taking the 200
    // declared sample bytes from the nothing that follows would give a negative room for patterns,
    // which has to come out as 0.
    image.resize(1084);
    Shown result = reportOn(image);
    EXPECT_EQ(result.status, 2) << result.out;
    // Looks for a minus sign anywhere in the report, so a hyphen brought in by new wording or a
    // range of positions would fail this test as well.
    EXPECT_EQ(result.out.find('-'), std::string::npos) << "no negative count:\n" << result.out;
    // The line break right after the 0 matters: with no pattern there is no list of numbers and no
    // size of rows to follow.
    EXPECT_NE(result.out.find("  patterns     0\n"), std::string::npos) << result.out;
    // All three positions fit within the three places shown, so the list ends without dots. The
    // song is not refused: the missing patterns and data are reported as losses.
    EXPECT_NE(result.out.find("  song positions naming a pattern the file lacks, 3 positions: 0 (pattern 0),\n"
                              "    1 (pattern 1), 2 (pattern 2)\n"
                              "  the file is too short to hold any pattern; the order table names 3 patterns;\n"
                              "    the sample data is read from where patterns were\n"
                              "  sample data missing from the end of the file (200 bytes), 1 sample:\n"
                              "    1 (0 of 200 bytes)\n"),
              std::string::npos)
        << result.out;
}

// Three files whose length disagrees with their header: too short for the samples, longer by less
// than a pattern, and longer by whole patterns.
TEST(ModReport, WhatTheFileLengthLosesIsCounted) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 100});
    mod.sample(2, {.lengthWords = 100});
    mod.orders({0});
    mod.patterns(1);
    std::vector<std::uint8_t> image = mod.build();
    // 2508 bytes become 1184, that is the header and 100 bytes. The number of patterns is worked
    // out from the file's length, so with none left the samples are read from right behind the
    // header: sample 1 gets 100 of its 200 bytes, sample 2 gets none.
    image.resize(image.size() - 1024 - 300);  // as long as a pattern, all of sample 2, half of 1
    Shown result = reportOn(image);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.out.find("  sample data missing from the end of the file (300 bytes), 2 samples:\n"
                              "    1 (100 of 200 bytes), 2 (0 of 200 bytes)\n"),
              std::string::npos)
        << result.out;

    // 1000 bytes are fewer than the 1024 of a pattern, so they cannot be taken for one and remain
    // as bytes after the samples.
    image = ModBuilder().orders({0}).patterns(1).trailing(std::vector<std::uint8_t>(1000, 7)).build();
    result = reportOn(image);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.out.find("  bytes after the last sample's data, not converted, 1000 bytes\n"),
              std::string::npos)
        << result.out;

    // Two patterns' worth of trailing bytes become patterns 1 and 2.
    image = ModBuilder().orders({0}).patterns(1).trailing(std::vector<std::uint8_t>(2048, 0)).build();
    result = reportOn(image);
    EXPECT_EQ(result.status, 2);
    // With no samples, 3072 bytes follow the header, which makes 3 patterns of 1024, while the
    // only order entry is 0 and names 1.
    EXPECT_NE(result.out.find("\n  the file's length gives 3 patterns, the order table names 1; the bytes past\n"
                              "    them are read as patterns\n"),
              std::string::npos)
        << result.out;
}

// A refusal must not stop at the first cause: the musician gets all the samples to shorten from
// one run.
TEST(ModReport, RefusedModuleListsEverySampleThatRefusesItAndExitsOne) {
    ModBuilder mod;
    // 0x8000 words are 65536 bytes, the first word count over the limit of 65534, which is 0x7FFF
    // words. The volume is left out and shows up as 64 in the report.
    mod.sample(2, {.lengthWords = 0x8000});
    // The largest value the 16-bit length field can hold, 131070 bytes, which must not wrap around
    // when the words are doubled.
    mod.sample(5, {.lengthWords = 0xFFFF});
    // Four in all: the count, and the first three as places.
    mod.sample(9, {.lengthWords = 0x9000});
    mod.sample(12, {.lengthWords = 0xA000});
    mod.orders({0});
    mod.patterns(1);
    std::vector<std::uint8_t> image = mod.build();
    // Keeps the image small. The samples declare over 350000 bytes, so the file's length leaves 0
    // patterns, but the refusal comes first and no line about missing data is expected.
    image.resize(4000);
    Shown result = reportOn(image);
    EXPECT_EQ(result.status, 1);
    // Tells this apart from a file that is no module, which has status 1 too.
    EXPECT_EQ(result.verdict, ModReport::Verdict::Refused);
    // The refusal line names the first sample that causes it, and the line below counts all four
    // and shows three. The duration, tracker and KV lines are absent, as no song is worked out for
    // a refused module.
    EXPECT_EQ(result.out,
              "SONG.MOD: MOD module, 4000 bytes, refused by the converter\n"
              "  title        \"\"\n"
              "  tag          M.K.\n"
              "  song length  1 position: 0\n"
              "  patterns     0 in the file's length\n"
              "sample name                   length volume  loop\n"
              "     2                         65536     64  none\n"
              "     5                        131070     64  none\n"
              "     9                         73728     64  none\n"
              "    12                         81920     64  none\n"
              "dropped or changed by the conversion (cells as pattern/row/channel):\n"
              "  refused: sample 2 is longer than 65534 bytes\n"
              "  samples longer than 65534 bytes, 4 samples: 2 (65536 bytes), 5 (131070 bytes),\n"
              "    9 (73728 bytes), ...\n"
              "  the patterns were not examined\n");
}

TEST(ModReport, ModuleThatConvertsWithoutLossExitsZero) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64});
    // A sample without data is no loss, and its volume and name are still listed. Sample 2, which
    // sets nothing, gets no row.
    mod.sample(3, {.volume = 20, .name = "named, no data"});  // stays in the table
    // The same pattern twice: the second pass starts at the speed the first one ended with, until
    // row 0 sets it again.
    mod.orders({0, 0});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    // At speed 2 a tracker slides once a row, as the KV engine does.
    mod.cell(0, 0, 4, {.effect = 0xF, .param = 2});
    mod.cell(0, 1, 2, {.effect = 0x1, .param = 2});
    // A tone portamento, whose note is the target of the slide and restarts nothing, so the
    // missing instrument is no finding here.
    mod.cell(0, 2, 3, {.period = 214, .effect = 0x3, .param = 4});
    // 31 is the highest speed; from 32 on the value is a tempo, which would be a loss. It comes
    // after both slides, and the second pass sets speed 2 in row 0 before they play again.
    mod.cell(0, 3, 4, {.effect = 0xF, .param = 31});
    Shown result = reportOn(mod.build());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("\n     3 named, no data              0     20  none\n"), std::string::npos)
        << result.out;
    // 31 is the length of the expected ending with both its line breaks, and has to change with
    // the wording. Comparing the end of the text shows that no finding follows.
    EXPECT_EQ(result.out.substr(result.out.size() - 31), "\nnothing is dropped or changed\n");
}


}  // namespace

namespace {

// A jump back in position 1 ends the tracker's song there: positions 2 to 4, a song of
// their own by tracker rules too, are what kvinfo suggests converting apart.
TEST(ModReport, PositionsATrackerNeverReachesAreSuggestedAsSlices) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64});
    // Position 1 jumps back, so a tracker stays in positions 0 and 1. Positions 2 to 4 contain no
    // jump and run to the end of the list as one song.
    mod.orders({0, 1, 2, 2, 2});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    // In the last row, so that the jump cuts nothing off: the tracker plays 128 whole rows, 15.36
    // s at 0.12 s a row, and the 192 rows of positions 2 to 4 take 23.04 s.
    mod.cell(1, 63, 2, {.effect = 0xB, .param = 0});
    mod.cell(2, 0, 1, {.period = 214, .instrument = 1});
    Shown result = reportOn(mod.build());
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.out.find("\n  tracker      0:15.36 by tracker rules, then loops to position 0 from position\n"
                              "               1; positions 2-4 never reached, by tracker rules a song of their\n"
                              "               own, 0:23.04\n"),
              std::string::npos)
        << result.out;
    // The ranges in the commands are inclusive at both ends and use the position numbers of the
    // report, so they can be typed as they stand.
    EXPECT_NE(result.out.find("\n    to avoid it: convert only what a tracker plays: kavrin --positions 0-1;\n"
                              "      positions 2-4 are a song of their own (0:23.04): kavrin --positions 2-4\n"),
              std::string::npos)
        << result.out;
}

}  // namespace

namespace {

// The song's structure as trackers find it, each as the report's tracker line and advice.
struct StructureCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; each builds
    // its module from scratch.
    std::vector<std::uint8_t> (*build)();
    // The test puts a line break in front of this text, so it has to begin at the start of a line,
    // indent included.
    const char* tracker;  // the header's tracker line, as wrapped
    const char* advice;   // a part of the song timing's advice, or ""
};

// The common start of the cases: one sample and one note with its instrument. It is returned by
// value, so what one case adds does not reach the next.
ModBuilder withLead() {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    return mod;
}

// Each case is a shape of song that a tracker plays differently from the straight order list, or
// whose timing depends on how its effects are read.
const StructureCase STRUCTURE_CASES[] = {
    {"a song, a jingle and a song",
     [] {
         ModBuilder mod = withLead();
         mod.orders({0, 1, 2, 3, 4});
         mod.patterns(5);
         mod.cell(1, 63, 1, {.effect = 0xB, .param = 0});
         // Position 2 jumps to itself and so is a song of 64 rows, 7.68 s. It also keeps the
         // tracker from running on into position 3, which is why 2-4 splits in two.
         mod.cell(2, 63, 1, {.effect = 0xB, .param = 2});
         // Jumps back to position 3, which makes 3 and 4 one song of 128 rows, 15.36 s.
         mod.cell(4, 63, 1, {.effect = 0xB, .param = 3});
         return mod.build();
     },
     "  tracker      0:15.36 by tracker rules, then loops to position 0 from position\n"
     "               1; positions 2-4 never reached, by tracker rules 2 songs of their\n"
     "               own: 2 (0:07.68), 3-4 (0:15.36)\n",
     "    to avoid it: convert only what a tracker plays: kavrin --positions 0-1;\n"
     "      position 2 is a song of its own (0:07.68): kavrin --positions 2-2;\n"
     "      positions 3-4 are a song of their own (0:15.36): kavrin --positions 3-4\n"},
    {"tempos that make the song implausibly long",
     [] {
         ModBuilder mod = withLead();
         mod.cell(0, 0, 2, {.effect = 0xF, .param = 0x1F});
         // 0x20 is the lowest value read as a tempo. As tempo 32 it makes a row of 31 ticks last
         // about 2.42 s, and the four passes 10:18.19; as speed 32 a row lasts 0.64 s, and the
         // four passes 40.94 s each, 2:43.76 together.
         mod.cell(0, 1, 3, {.effect = 0xF, .param = 0x20});
         mod.orders({0, 0, 0, 0});
         return mod.build();
     },
     "  tracker      2:43.76 by tracker rules reading F20-FFF as speeds, as libopenmpt\n"
     "               does in so long a song (10:18.19 reading them as tempos), then\n"
     "               starts again\n",
     ""},
    // Five songs of ten positions after the first: the advice names four, each command
    // on one line however the words wrap.
    {"six songs",
     [] {
         ModBuilder mod = withLead();
         std::vector<int> orders;
         for (int k = 0; k < 60; ++k) orders.push_back(k % 10);
         mod.orders(orders);
         mod.patterns(10);
         // Pattern 9 ends each run of ten positions, and its jump leads to position 0, which
         // belongs to the first song. So each later run is a song of its own with 640 rows,
         // 1:16.80.
         mod.cell(9, 63, 1, {.effect = 0xB, .param = 0});
         return mod.build();
     },
     "  tracker      1:16.80 by tracker rules, then loops to position 0 from position\n"
     "               9; positions 10-59 never reached, by tracker rules 5 songs of\n"
     "               their own: 10-19 (1:16.80), 20-29 (1:16.80), 30-39 (1:16.80),\n"
     "               40-49 (1:16.80), ...\n",
     "      positions 10-19 are a song of their own (1:16.80):\n"
     "      kavrin --positions 10-19; positions 20-29 are a song of their own\n"},
    {"loops too tangled to follow",
     [] {
         ModBuilder mod = withLead();
         for (int channel = 1; channel <= 4; ++channel) {
             mod.cell(0, 0, channel, {.effect = 0xE, .param = 0x60});
             // The loop ends fall in rows 60 to 63, one for each channel, and all go back to row
             // 0. Channels count their loops separately, so they nest: 16 passes for the first, 16
             // times as many with each further one, 65536 in the end.
             mod.cell(0, 59 + channel, channel, {.effect = 0xE, .param = 0x6F});
         }
         // Fills the looped rows with speed commands that change nothing audible. It leaves out
         // row 0 and row 60, where channel 1 holds its loop start and loop end.
         for (int row = 1; row < 60; ++row) mod.cell(0, row, 1, {.effect = 0xF, .param = 6});
         mod.orders({0, 0});
         return mod.build();
     },
     "  tracker      a song too tangled to follow by tracker rules; its order list\n"
     "               holds 2 positions\n",
     ""},
};

TEST(ModReport, SongStructureAsTrackersFindIt) {
    for (const StructureCase& c : STRUCTURE_CASES) {
        Shown result = reportOn(c.build());
        EXPECT_EQ(result.status, 2) << c.name;
        // On failure the name of the case and the whole report are printed, since the loop runs on
        // through the other cases.
        EXPECT_NE(result.out.find(std::string("\n") + c.tracker), std::string::npos) << c.name << "\n" << result.out;
        EXPECT_NE(result.out.find(c.advice), std::string::npos) << c.name << "\n" << result.out;
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            // A command broken across lines could not be copied in one go, so no line may end
            // between kavrin, --positions and the range.
            EXPECT_FALSE(line.ends_with(" kavrin") || line.ends_with(" --positions")) << c.name << ": " << line;
        }
    }
}

}  // namespace
