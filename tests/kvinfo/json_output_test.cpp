// kvinfo --json, read back by Python's json module: the document parses, has the shape
// the man page lists (every key path, arrays written as []), and holds the values the
// text output shows.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "modbuild/mod_builder.h"
#include "tests/kvinfo/kvinfo_run.h"
#include "tests/support/json_flatten.h"
#include "tests/support/small_song.h"

namespace {

TEST(JsonOutput, SummaryOfAKvFileAndOfAFaultyOne) {
    TempFolder folder;
    std::vector<std::uint8_t> kv = convertWithKavrin(folder, smallSong());
    // 19 bytes are the header of 7 and the orders chunk of 12, so the file ends where pattern 0
    // should begin: its chunk of 13 + 537 bytes ends at 569, the offset of pattern 1. SONG.KV on
    // disk stays whole, as only this copy is cut.
    kv.resize(19);
    folder.write("CUT.KV", kv);
    RunResult result = runKvinfo(folder, {"--json", "SONG.KV", "CUT.KV"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "kvinfo: CUT.KV: not a valid KV file: at byte 19 (0x13) expected chunk type 3 "
              "(pattern), 1 (sample) or 0 (end)\n");
    Flattened flat = parseWithPython(folder, result.out);
    // Holds "loop" next to "loop.start" because the first sample's loop is null and the second's
    // is an object. The fault keys come from CUT.KV alone: a null fault for SONG.KV would add a
    // bare "files[].fault".
    const std::set<std::string> shape = {
        "files[].name", "files[].kind", "files[].status", "files[].error", "files[].size",
        "files[].orders[]", "files[].play.rows", "files[].play.speedEvents", "files[].play.units",
        "files[].play.seconds", "files[].play.missingPositions", "files[].chunkBytes.header",
        "files[].chunkBytes.orders", "files[].chunkBytes.patterns", "files[].chunkBytes.samples",
        "files[].chunkBytes.end", "files[].patterns[].number", "files[].patterns[].offset",
        "files[].patterns[].payloadSize", "files[].patterns[].slots.noteInstrument",
        "files[].patterns[].slots.note", "files[].patterns[].slots.notePassed",
        "files[].patterns[].slots.instrument", "files[].patterns[].slots.volume",
        "files[].patterns[].slots.tonePortamento", "files[].patterns[].slots.speed",
        "files[].patterns[].slots.break", "files[].patterns[].slots.empty",
        "files[].samples[].number", "files[].samples[].offset", "files[].samples[].length",
        "files[].samples[].storedLoopStart", "files[].samples[].storedLoopEnd",
        "files[].samples[].loop", "files[].samples[].loop.start", "files[].samples[].loop.length",
        "files[].fault.offset", "files[].fault.expected",
    };
    // Equality, not inclusion: a key added to the output fails here until it is listed too.
    EXPECT_EQ(flat.shape, shape);
    // The numbers hang together: 1080 is 13 + 537 plus 13 + 517. Pattern 0 has 507 empty slots of
    // one byte and 5 filled ones of 6, giving 537. 65280 units at 8000 a second are 8.16 seconds.
    // The second sample listed has number 3, so index and number differ.
    expectHas(flat, {
        "files[0].name=\"SONG.KV\"", "files[0].kind=\"kv\"", "files[0].status=0",
        "files[0].error=null", "files[0].size=1168", "files[0].orders[2]=0",
        "files[0].play.rows=68", "files[0].play.speedEvents=2", "files[0].play.units=65280",
        "files[0].play.seconds=8.16", "files[0].chunkBytes.patterns=1080",
        "files[0].patterns[1].offset=569", "files[0].patterns[0].payloadSize=537",
        "files[0].patterns[0].slots.noteInstrument=3", "files[0].patterns[0].slots.empty=507",
        "files[0].patterns[1].slots.tonePortamento=1", "files[0].samples[0].loop=null",
        "files[0].samples[0].storedLoopEnd=65535", "files[0].samples[1].number=3",
        "files[0].samples[1].loop.start=4", "files[0].samples[1].loop.length=8",
        "files[1].name=\"CUT.KV\"", "files[1].status=1",
        "files[1].error=\"not a valid KV file: at byte 19 (0x13) expected chunk type 3 "
        "(pattern), 1 (sample) or 0 (end)\"",
        "files[1].fault.offset=19",
    });
}

// "kind" says what the file's bytes are, not what was asked of it: a module given without
// --mod is "mod", a KV file given to --mod is "kv"; neither is "other", an unread file null.
TEST(JsonOutput, KindSaysWhatTheFileIs) {
    TempFolder folder;
    folder.write("song.kv", convertWithKavrin(folder, smallSong()));
    folder.write("tune.mod", smallSong());
    // 2000 bytes reach past offset 1080, where a module has its tag, so it is the content there
    // and not a short length that makes this "other".
    folder.write("notes.txt", std::string(2000, 'x'));
    // The same four files are run both ways and must give the same kinds; none.kv is never
    // written, so there is nothing to judge it by.
    for (bool mod : {false, true}) {
        SCOPED_TRACE(mod ? "--mod" : "without --mod");
        std::vector<std::string> args = {"--json"};
        if (mod) args.push_back("--mod");
        args.insert(args.end(), {"song.kv", "tune.mod", "notes.txt", "none.kv"});
        RunResult result = runKvinfo(folder, args);
        Flattened flat = parseWithPython(folder, result.out);
        expectHas(flat, {"files[0].kind=\"kv\"", "files[1].kind=\"mod\"", "files[2].kind=\"other\"",
                         "files[3].kind=null", "files[3].error=\"no such file\""});
    }
}

// File names go into the document as they are, backslashes and quotes escaped: Python
// reads back the very name.
TEST(JsonOutput, FileNamesWithBackslashesAndQuotesReadBackAsTheyAre) {
    TempFolder folder;
    std::vector<std::uint8_t> kv = convertWithKavrin(folder, smallSong());
    // The last name is the hardest: left unescaped, its final backslash would escape the closing
    // quote and break the document.
    const std::string names[] = {"a\\q.kv", "\\\"quoted\\\".kv", "end\\"};
    for (const std::string& name : names) folder.write(name, kv);
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), std::begin(names), std::end(names));
    RunResult result = runKvinfo(folder, args);
    EXPECT_EQ(result.status, 0) << result.err;
    Flattened flat = parseWithPython(folder, result.out);
    // Two layers of escaping are on top of each other, C++ and JSON: four backslashes here are two
    // in Python's line and one in the file's name.
    expectHas(flat, {"files[0].name=\"a\\\\q.kv\"", "files[1].name=\"\\\\\\\"quoted\\\\\\\".kv\"",
                     "files[2].name=\"end\\\\\"", "files[2].status=0"});
}

// Several modules in one document, each its own object, and the worst status of them
// all; what each object says is tested in-process in tests/report/mod_json_test.cpp.
TEST(JsonOutput, ModReportOfSeveralFilesEndsWithTheWorstStatus) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64, .name = "lead"});
    mod.orders({0, 3});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    TempFolder folder;
    folder.write("LOSSY.MOD", mod.build());
    folder.write("OTHER.MOD", std::vector<std::uint8_t>(1500, 0));
    RunResult result = runKvinfo(folder, {"--mod", "--json", "LOSSY.MOD", "OTHER.MOD"});
    EXPECT_EQ(result.status, 1) << result.err;
    Flattened flat = parseWithPython(folder, result.out);
    expectHas(flat, {
        "files[0].name=\"LOSSY.MOD\"", "files[0].kind=\"mod\"", "files[0].status=2",
        "files[0].error=null", "files[0].verdict=\"converts\"",
        "files[1].name=\"OTHER.MOD\"", "files[1].status=1",
        "files[1].error=\"not a MOD module: the tag at byte 1080 is \\\"\\\\x00\\\\x00\\\\x00\\\\x00\\\", of no known "
        "kind of module\"",
    });
}

// Names are text: valid UTF-8 as its characters, JSON's escapes only for what JSON needs,
// and where the bytes are no UTF-8, U+FFFD with the exact bytes in `nameBytes`.
TEST(JsonOutput, NamesAreTextAndBytesThatAreNotUtf8AreKeptBeside) {
    struct Case {
        std::string file;
        std::string name;       // as Python's json.dumps gives it back
        std::string nameBytes;  // "" when the name is UTF-8
    };
    const Case cases[] = {
        {"na\xc3\xafve \xd0\xbc\xd0\xb5\xd0\xbb\xd0\xbe\xd0\xb4\xd0\xb8\xd1\x8f.kv",
         "\"na\\u00efve \\u043c\\u0435\\u043b\\u043e\\u0434\\u0438\\u044f.kv\"", ""},
        {"bad\xff.kv", "\"bad\\ufffd.kv\"", "626164ff2e6b76"},
        // A sequence cut short is one U+FFFD; the ASCII after it stays.
        {"cut\xe2\x82.kv", "\"cut\\ufffd.kv\"", "637574e2822e6b76"},
        {"tab\tand\x7f.kv", "\"tab\\tand\\u007f.kv\"", ""},
    };
    TempFolder folder;
    std::vector<std::uint8_t> kv = convertWithKavrin(folder, smallSong());
    std::vector<std::string> arguments = {"--json"};
    for (const Case& c : cases) {
        folder.write(c.file, kv);
        arguments.push_back(c.file);
    }
    RunResult result = runKvinfo(folder, arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    Flattened flat = parseWithPython(folder, result.out);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        std::string at = "files[" + std::to_string(k) + "].";
        EXPECT_TRUE(flat.lines.count(at + "name=" + c.name)) << c.name << "\n" << result.out;
        bool hasBytes = flat.lines.count(at + "nameBytes=\"" + c.nameBytes + "\"") > 0;
        bool anyBytes = false;
        for (const std::string& line : flat.lines) anyBytes = anyBytes || line.rfind(at + "nameBytes=", 0) == 0;
        EXPECT_EQ(anyBytes, !c.nameBytes.empty()) << c.name;
        if (!c.nameBytes.empty()) {
            EXPECT_TRUE(hasBytes) << c.nameBytes;
        }
    }
}

// --adapt reaches the report through kvinfo's command line, in JSON and in text, and
// goes with --mod only; what the adapted report says is tested in tests/report.
TEST(JsonOutput, ModReportUnderAdaptLeavesTheAdaptedKinds) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64, .finetune = 2});
    mod.orders({0});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    mod.cell(0, 5, 2, {.period = 428, .effect = 0x4, .param = 0x44});
    TempFolder folder;
    folder.write("TUNED.MOD", mod.build());
    RunResult adapted = runKvinfo(folder, {"--mod", "--json", "--adapt", "TUNED.MOD"});
    EXPECT_EQ(adapted.status, 2) << adapted.err;
    expectHas(parseWithPython(folder, adapted.out), {"files[0].adapted=true"});
    EXPECT_EQ(adapted.out.find("finetune"), std::string::npos) << adapted.out;

    RunResult text = runKvinfo(folder, {"--mod", "--adapt", "TUNED.MOD"});
    EXPECT_EQ(text.status, 2);
    EXPECT_NE(text.out.find("kavrin --adapt"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("finetune"), std::string::npos) << text.out;
    RunResult wrong = runKvinfo(folder, {"--adapt", "TUNED.MOD"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("--adapt goes with --mod"), std::string::npos) << wrong.err;
}

}  // namespace
