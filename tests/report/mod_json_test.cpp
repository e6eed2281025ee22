// The report's JSON, in-process, read back by Python's json module: the members kvinfo
// --mod --json writes for a module (every key path the man page lists, names of any bytes),
// and what --adapt leaves of the kinds.
#include <gtest/gtest.h>

#include "modbuild/mod_builder.h"
#include "report/mod_report.h"
#include "tests/support/json_flatten.h"

namespace {

// The test goes the whole way of a report: bytes from ModBuilder, findings from reportModule, text
// from modJsonDocument, then Python's parse of it flattened to paths. flat.shape answers whether a
// key path occurs at all, expectHas whether a path has a given value.
TEST(ModJson, ReportWithLossesAndNamesOfAnyBytes) {
    ModBuilder mod;
    // Twelve bytes in all. The space after \xe9 ends the hex escape, which would otherwise swallow
    // hex digits that follow it.
    mod.title("caf\xe9 \"live\"\x01");  // Latin-1, a quote and a control byte
    mod.sample(1, {.lengthWords = 8, .volume = 64, .loopStartWords = 1, .loopLengthWords = 2,
                   .name = "lead"});
    // The file holds pattern 0 but not pattern 3, which gives both the missing-pattern loss at
    // position 1 and the short-file loss after it.
    mod.orders({0, 3});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    // Places are pattern/row/channel with channels counted from 1, so this vibrato is reported as
    // 0/5/2, and effect 4 with parameter 0x44 as 444.
    mod.cell(0, 5, 2, {.period = 428, .effect = 0x4, .param = 0x44});
    std::vector<std::uint8_t> image = mod.build();
    ModReport report = reportModule("LOSSY.MOD", image, false, TextStyle::plain());
    EXPECT_EQ(report.status, 2);
    TempFolder folder;
    Flattened flat = parseWithPython(folder, modJsonDocument("LOSSY.MOD", image, report));
    for (const char* key : {"verdict", "reason", "size", "title", "tag", "songLength", "orders[]",
                            "patterns", "samples[].number", "samples[].name", "samples[].length",
                            "samples[].volume", "samples[].loopStart", "samples[].loopLength",
                            "kv.size", "kv.play.rows", "losses[].kind", "losses[].effect",
                            "losses[].what", "losses[].count", "losses[].places[].pattern",
                            "losses[].places[].row", "losses[].places[].channel",
                            "losses[].places[].position", "losses[].places[].text"}) {
        // Paths in the shape carry [] instead of an index, so these checks hold whichever sample
        // or loss has the member.
        EXPECT_TRUE(flat.shape.count(std::string("files[].") + key)) << key;
    }
    expectHas(flat, {
        "files[0].name=\"LOSSY.MOD\"", "files[0].kind=\"mod\"", "files[0].status=2",
        "files[0].error=null", "files[0].verdict=\"converts\"", "files[0].reason=null",
        // Byte 0xE9 alone is no UTF-8: U+FFFD in the text and the bytes beside it; the
        // control byte stays one.
        "files[0].title=\"caf\\ufffd \\\"live\\\"\\u0001\"",
        "files[0].titleBytes=\"636166e920226c6976652201\"", "files[0].tag=\"M.K.\"",
        "files[0].songLength=2", "files[0].orders[1]=3", "files[0].patterns=1",
        "files[0].samples[0].name=\"lead\"", "files[0].samples[0].length=16",
        "files[0].samples[0].loopStart=2", "files[0].samples[0].loopLength=4",
        // 7 + orders 11 + pattern 13 + 512 + two events of 5 more + sample 16 + 16 + end 1
        "files[0].kv.size=586", "files[0].kv.play.rows=64",
        "files[0].losses[0].kind=\"missing-pattern\"", "files[0].losses[0].effect=null",
        "files[0].losses[0].count=1", "files[0].losses[0].places[0].position=1",
        "files[0].losses[0].places[0].pattern=3",
        "files[0].losses[1].kind=\"short-file\"", "files[0].losses[1].count=null",
        "files[0].losses[2].kind=\"effect\"", "files[0].losses[2].effect=4",
        "files[0].losses[2].what=\"vibrato (4)\"", "files[0].losses[2].count=1",
        "files[0].losses[2].places[0].row=5", "files[0].losses[2].places[0].channel=2",
        "files[0].losses[2].places[0].text=\"0/5/2 (444)\"",
    });

    // Long enough to include bytes 1080 to 1083, so the file is turned away for what its tag says
    // and not for being short.
    std::vector<std::uint8_t> other(1500, 0);
    ModReport notAMod = reportModule("OTHER.MOD", other, false, TextStyle::plain());
    EXPECT_EQ(notAMod.status, 1);
    // The message shows each zero byte as \x00; JSON doubles that backslash and the C++ literal
    // doubles it again, which makes four here.
    expectHas(parseWithPython(folder, modJsonDocument("OTHER.MOD", other, notAMod)), {
        "files[0].name=\"OTHER.MOD\"", "files[0].status=1",
        "files[0].error=\"not a MOD module: the tag at byte 1080 is \\\"\\\\x00\\\\x00\\\\x00\\\\x00\\\", of no known "
        "kind of module\"",
    });
}

// Each kind says whether kavrin --adapt adapts it; under --mod --adapt only the others stay.
TEST(ModJson, EachKindMarkedAdaptableAndAdaptLeavesTheOthers) {
    // Two losses on purpose, one of each sort: the finetune of sample 1 is adaptable, the vibrato
    // is not.
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64, .finetune = 2});
    mod.orders({0});
    mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
    mod.cell(0, 5, 2, {.period = 428, .effect = 0x4, .param = 0x44});
    std::vector<std::uint8_t> image = mod.build();
    ModReport plain = reportModule("TUNED.MOD", image, false, TextStyle::plain());
    EXPECT_EQ(plain.status, 2);
    TempFolder folder;
    expectHas(parseWithPython(folder, modJsonDocument("TUNED.MOD", image, plain)),
              {"files[0].adapted=false", "files[0].losses[0].kind=\"effect\"", "files[0].losses[0].adaptable=false",
               "files[0].losses[1].kind=\"finetune\"", "files[0].losses[1].adaptable=true"});
    // The last argument asks for the report as it stands after adapting; the calls without it get
    // the plain report.
    ModReport adapted = reportModule("TUNED.MOD", image, false, TextStyle::plain(), true);
    // Still 2, because the vibrato remains a loss after adapting.
    EXPECT_EQ(adapted.status, 2);
    std::string adaptedJson = modJsonDocument("TUNED.MOD", image, adapted);
    Flattened flat = parseWithPython(folder, adaptedJson);
    expectHas(flat, {"files[0].adapted=true", "files[0].losses[0].kind=\"effect\"",
                     "files[0].losses[0].adaptable=false"});
    EXPECT_FALSE(flat.shape.count("files[].losses[].kind") && flat.lines.count("files[0].losses[1].kind=\"finetune\""));
    // Searches the whole document, so a finetune entry at another index or a mention in some other
    // member fails too.
    EXPECT_EQ(adaptedJson.find("finetune"), std::string::npos) << adaptedJson;

    // The text report must agree with the JSON: it names the command that adapts and no longer
    // mentions the finetune.
    EXPECT_NE(adapted.text.find("kavrin --adapt"), std::string::npos) << adapted.text;
    EXPECT_EQ(adapted.text.find("finetune"), std::string::npos) << adapted.text;
}

}  // namespace
