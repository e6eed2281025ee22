// kvinfo --mod as a program: the exit status a build's gate reads, --fail-on, and the
// error a file that is no module ends with. What the report says is tested in-process in
// tests/report/mod_report_test.cpp.
#include <gtest/gtest.h>

#include "modbuild/mod_builder.h"
#include "tests/kvinfo/kvinfo_run.h"

namespace {

RunResult reportOn(const TempFolder& folder, const std::vector<std::uint8_t>& module) {
    folder.write("SONG.MOD", module);
    return runKvinfo(folder, {"--mod", "SONG.MOD"});
}

TEST(ModReport, FileWithoutTagIsAnError) {
    struct Case {
        std::vector<std::uint8_t> image;
        std::string message;
    };
    std::vector<std::uint8_t> sixChannels = ModBuilder().tag("6CHN").patterns(1).build();
    const Case cases[] = {
        {std::vector<std::uint8_t>(2000, 0),
         "kvinfo: SONG.MOD: not a MOD module: the tag at byte 1080 is \"\\x00\\x00\\x00\\x00\", of no known "
         "kind of module\n"},
        {sixChannels, "kvinfo: SONG.MOD: not a MOD module: the tag at byte 1080 is \"6CHN\", a 6-channel module\n"},
        {std::vector<std::uint8_t>(100, 0),
         "kvinfo: SONG.MOD: not a MOD module: the file is 100 bytes long, shorter than the 1084-byte header "
         "of a MOD file\n"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        RunResult result = reportOn(folder, c.image);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message);
    }
}

}  // namespace

namespace {

// A build's gate: --fail-on says which changes end with status 2. A module with only a
// slight shift passes "heard"; one with a heard change fails it; "none" fails on none,
// "any" (the default) on every change; a refused module is 1 whatever is asked.
TEST(ModReport, FailOnChoosesWhichChangesEndWithStatusTwo) {
    TempFolder folder;
    ModBuilder slight;
    slight.sample(1, {.lengthWords = 200, .volume = 64});
    slight.orders({0});
    slight.cell(0, 0, 1, cellOf(428, 1));
    slight.cell(0, 1, 1, cellOf(404, 0, 3, 3));  // tone portamento of odd speed
    ModBuilder heard = slight;
    heard.cell(0, 2, 2, cellOf(428, 1, 4, 0x44));  // vibrato
    ModBuilder clean;
    clean.sample(1, {.lengthWords = 200, .volume = 64});
    clean.orders({0});
    clean.cell(0, 0, 1, cellOf(428, 1));
    ModBuilder refused;
    refused.orders({0});
    refused.sample(1, {.lengthWords = 32768});
    folder.write("SLIGHT.MOD", slight.build());
    folder.write("HEARD.MOD", heard.build());
    folder.write("CLEAN.MOD", clean.build());
    folder.write("REFUSED.MOD", refused.build());
    struct Case {
        const char* failOn;  // nullptr: not given
        int slight, heard, clean, refused;
    } cases[] = {
        {nullptr, 2, 2, 0, 1},
        {"any", 2, 2, 0, 1},
        {"heard", 0, 2, 0, 1},
        {"none", 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        for (auto [name, expected] : {std::pair{"SLIGHT.MOD", c.slight}, std::pair{"HEARD.MOD", c.heard},
                                      std::pair{"CLEAN.MOD", c.clean}, std::pair{"REFUSED.MOD", c.refused}}) {
            std::vector<std::string> arguments{"--mod", name};
            if (c.failOn != nullptr) arguments.insert(arguments.begin() + 1, {"--fail-on", c.failOn});
            RunResult text = runKvinfo(folder, arguments);
            EXPECT_EQ(text.status, expected) << (c.failOn ? c.failOn : "(default)") << " " << name << text.err;
            arguments.insert(arguments.begin(), "--json");
            RunResult json = runKvinfo(folder, arguments);
            EXPECT_EQ(json.status, expected) << "--json " << (c.failOn ? c.failOn : "") << " " << name;
            EXPECT_NE(json.out.find("\"status\": " + std::to_string(expected)), std::string::npos) << json.out;
        }
    }
    // The worst of several files, as the gate counts it.
    EXPECT_EQ(runKvinfo(folder, {"--mod", "--fail-on=heard", "SLIGHT.MOD", "CLEAN.MOD"}).status, 0);
    EXPECT_EQ(runKvinfo(folder, {"--mod", "--fail-on=heard", "SLIGHT.MOD", "HEARD.MOD"}).status, 2);

    RunResult wrong = runKvinfo(folder, {"--mod", "--fail-on", "loud", "SLIGHT.MOD"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("--fail-on takes heard, any or none, not loud"), std::string::npos) << wrong.err;
    RunResult alone = runKvinfo(folder, {"--fail-on", "heard", "SLIGHT.MOD"});
    EXPECT_EQ(alone.status, 1);
    EXPECT_NE(alone.err.find("--fail-on goes with --mod"), std::string::npos) << alone.err;
}

}  // namespace
