// The command line: help and version, and errors that name the file and the reason.
#include <gtest/gtest.h>

#include "tests/kvinfo/kvinfo_run.h"

namespace {

TEST(KvinfoCommandLine, HelpAndVersionGoToStandardOutput) {
    TempFolder folder;
    RunResult help = runKvinfo(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("kvinfo --mod FILE.MOD"), std::string::npos) << help.out;
    RunResult version = runKvinfo(folder, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kvinfo ", 0), 0u) << version.out;
}

TEST(KvinfoCommandLine, WrongUsesExitOneWithAReason) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{}, "kvinfo: no file given (kvinfo --help shows the usage)\n"},
        {{"--pattern"}, "kvinfo: --pattern needs a pattern number (kvinfo --help shows the usage)\n"},
        {{"--pattern", "x", "A.KV"},
         "kvinfo: --pattern needs a pattern number 0..255, not x (kvinfo --help shows the usage)\n"},
        {{"--frob", "A.KV"}, "kvinfo: unknown option --frob (kvinfo --help shows the usage)\n"},
        {{"A.KV", "B.KV"}, "kvinfo: only one file at a time (kvinfo --help shows the usage)\n"},
        {{"NONE.KV"}, "kvinfo: NONE.KV: No such file or directory\n"},
        {{"--mod", "NONE.MOD"}, "kvinfo: NONE.MOD: No such file or directory\n"},
        {{"."}, "kvinfo: .: Is a directory\n"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RunResult result = runKvinfo(folder, c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.message);
    }
}

}  // namespace
