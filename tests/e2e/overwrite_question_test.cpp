// The question before an existing target is replaced: how the answer line is read, what
// each answer leaves on disk, and the guard against replacing the source itself.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/program_run.h"
#include "tests/e2e/screen_model.h"

namespace {

const std::string OLD_TARGET = "an earlier conversion\n";
const std::string CONVERTED = "Converting TUNE.MOD to TUNE.KV\n 100 % complete\n";

enum class Outcome { Replace, Stop, RedoThenStop };

struct AnswerCase {
    std::string line;  // typed before Enter
    Outcome outcome;
};

TEST(OverwriteQuestion, AnswerLineDecidesBetweenReplaceStopAndAskAgain) {
    const AnswerCase cases[] = {
        {"y", Outcome::Replace},
        {"Y", Outcome::Replace},
        {" y", Outcome::Replace},
        {"\ty", Outcome::Replace},
        {"y   ", Outcome::Replace},
        {"\"y\"", Outcome::Replace},
        {"\"Y", Outcome::Replace},  // an unclosed quote runs to the end of the line
        {"N", Outcome::Stop},
        {"YES", Outcome::Stop},
        {"Y N", Outcome::Stop},
        {"", Outcome::Stop},
        {"Y\"", Outcome::Stop},
        {"y\t", Outcome::Stop},  // only blanks are dropped at the end
        {"Y,", Outcome::RedoThenStop},
        {"Y,N", Outcome::RedoThenStop},
        {"\"y\"x", Outcome::RedoThenStop},
        {"\"y\" ,", Outcome::RedoThenStop},
        // The line is cut after 255 bytes; what lies beyond is read and dropped.
        {"y" + std::string(253, ' ') + ",", Outcome::RedoThenStop},
        {"y" + std::string(254, ' ') + ",", Outcome::Replace},
        {"y" + std::string(254, ' ') + "x,", Outcome::Replace},
        {std::string(255, ' ') + "y", Outcome::Stop},
        {"y" + std::string(60000, ' ') + ",", Outcome::Replace},
    };
    std::vector<std::uint8_t> module = smallModule();
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE("answer [" + c.line.substr(0, 40) + "], " + std::to_string(c.line.size()) + " bytes");
        TempFolder folder;
        folder.write("tune.mod", module);
        folder.write("tune.kv", OLD_TARGET);
        // Standard input is a pipe, so the program ends the answer's line itself.
        std::string input = c.line + "\n";
        std::string expected = BANNER + QUESTION + "\n";
        if (c.outcome == Outcome::RedoThenStop) {
            input += "N\n";
            expected += "Redo from start\n" + QUESTION + "\n";
        }
        if (c.outcome == Outcome::Replace) expected += CONVERTED;
        RunResult run = runKavrin(folder.path(), {"tune"}, input);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(folder.read("tune.mod"), std::string(module.begin(), module.end()));
        if (c.outcome == Outcome::Replace) {
            EXPECT_EQ(folder.read("tune.kv").substr(0, 4), "Mus1");
        } else {
            EXPECT_EQ(folder.read("tune.kv"), OLD_TARGET);
        }
    }
}

TEST(OverwriteQuestion, InputEndingBeforeAnAnswerIsAnErrorOnANewLineAndTouchesNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"", BANNER + QUESTION + "\n"},
        {"Y,\n", BANNER + QUESTION + "\nRedo from start\n" + QUESTION + "\n"},
    };
    for (const auto& [input, shown] : cases) {
        SCOPED_TRACE("input [" + input + "]");
        TempFolder folder;
        folder.write("tune.mod", smallModule());
        folder.write("tune.kv", OLD_TARGET);
        RunResult run = runKavrin(folder.path(), {"tune"}, input);
        EXPECT_EQ(run.out, shown);
        EXPECT_EQ(run.err, "kavrin: standard input: input ended before an answer\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(folder.listing(), (std::vector<std::string>{"tune.kv", "tune.mod"}));
        EXPECT_EQ(folder.read("tune.kv"), OLD_TARGET);
    }
}

// An answer line that never ends (a file of zeros, an endless stream) is given up on
// after 64 KiB, in constant memory, instead of being read for ever.
TEST(OverwriteQuestion, EndlessAnswerLineIsGivenUpOn) {
    const std::pair<const char*, std::string> inputs[] = {
        {"32 MiB without a line end", "cat /dev/zero | head -c 33554432 | tr '\\0' y"},
        {"/dev/zero", "cat /dev/zero"},
    };
    for (const auto& [what, producer] : inputs) {
        SCOPED_TRACE(what);
        TempFolder folder;
        folder.write("tune.mod", smallModule());
        folder.write("tune.kv", OLD_TARGET);
        RunResult run = runCommand(folder.path(), {"sh", "-c", producer + " | '" KAVRIN_BINARY "' tune"});
        EXPECT_EQ(run.out, BANNER + QUESTION + "\n");
        EXPECT_EQ(run.err, "kavrin: standard input: the answer line runs on without an end\n");
        EXPECT_EQ(folder.read("tune.kv"), OLD_TARGET);
    }
}

// On a terminal the Enter that ends the answer already moved the cursor down; a line end
// of the program's own would leave an empty row below the question.
TEST(OverwriteQuestion, AnswerOnATerminalIsFollowedDirectlyByTheNextLine) {
    TempFolder folder;
    folder.write("tune.mod", smallModule());
    folder.write("tune.kv", OLD_TARGET);
    RunResult run = runKavrinOnTerminal(folder.path(), {"tune"}, QUESTION, "y\n");
    EXPECT_EQ(run.status, 0);
    ScreenModel screen;
    screen.feed(run.out);
    EXPECT_EQ(screen.unexpected(), std::vector<std::string>{});
    EXPECT_EQ(screen.row(4), QUESTION + "y");
    EXPECT_EQ(screen.row(5), "Converting TUNE.MOD to TUNE.KV");
    EXPECT_EQ(screen.row(6), " 100 % complete");
    EXPECT_EQ(screen.cursorRow(), 7);
}

struct AliasCase {
    const char* what;
    std::string targetArg;
    std::string shownName;
    void (*makeAlias)(const TempFolder&);
};

// The source under any other name is a module, refused before the question: replacing it
// would lose the module being converted.
TEST(OverwriteQuestion, SourceUnderAnyOtherNameIsNotReplaced) {
    const AliasCase cases[] = {
        {"same name", "tune.mod", "tune.mod", [](const TempFolder&) {}},
        {"other spelling", "TUNE.MOD", "TUNE.MOD", [](const TempFolder&) {}},
        {"symbolic link", "link.kv", "link.kv",
         [](const TempFolder& f) { ASSERT_EQ(::symlink("tune.mod", (f / "link.kv").c_str()), 0); }},
        {"hard link", "hard", "hard.kv",
         [](const TempFolder& f) { ASSERT_EQ(::link((f / "tune.mod").c_str(), (f / "hard.kv").c_str()), 0); }},
    };
    std::vector<std::uint8_t> module = smallModule();
    std::string moduleBytes(module.begin(), module.end());
    for (const AliasCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("tune.mod", module);
        c.makeAlias(folder);
        std::vector<std::string> before = folder.listing();
        for (const std::vector<std::string>& args : {std::vector<std::string>{"tune.mod", c.targetArg},
                                                     std::vector<std::string>{"--force", "tune.mod", c.targetArg}}) {
            RunResult run = runKavrin(folder.path(), args, "Y\n");
            EXPECT_EQ(run.out, BANNER);
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                      "kavrin: " + c.shownName + ": is a MOD module, not replaced by KV data");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(folder.listing(), before);
            EXPECT_EQ(folder.read("tune.mod"), moduleBytes);
        }
        struct stat info {};
        ASSERT_EQ(::lstat((folder / "tune.mod").c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, std::string(c.what) == "hard link" ? 2u : 1u);
        if (std::string(c.what) == "symbolic link") {
            ASSERT_EQ(::lstat((folder / "link.kv").c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode));
        }
    }
}

}  // namespace
