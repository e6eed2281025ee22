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
    };
    std::vector<std::uint8_t> module = smallModule();
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE("answer [" + c.line + "]");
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

TEST(OverwriteQuestion, InputEndingBeforeAnAnswerIsAnErrorAndTouchesNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"", BANNER + QUESTION},
        {"Y,\n", BANNER + QUESTION + "\nRedo from start\n" + QUESTION},
    };
    for (const auto& [input, shown] : cases) {
        SCOPED_TRACE("input [" + input + "]");
        TempFolder folder;
        folder.write("tune.mod", smallModule());
        folder.write("tune.kv", OLD_TARGET);
        RunResult run = runKavrin(folder.path(), {"tune"}, input);
        EXPECT_EQ(run.out, shown);
        EXPECT_EQ(run.err.rfind("kavrin: standard input: ", 0), 0u) << run.err;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(folder.listing(), (std::vector<std::string>{"tune.kv", "tune.mod"}));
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

// Replacing the source would delete it while it is being read.
TEST(OverwriteQuestion, SourceUnderAnyOtherNameIsNotReplaced) {
    const AliasCase cases[] = {
        {"same name", "tune.mod", "TUNE.MOD", [](const TempFolder&) {}},
        {"other spelling", "TUNE.MOD", "TUNE.MOD", [](const TempFolder&) {}},
        {"symbolic link", "link.kv", "LINK.KV",
         [](const TempFolder& f) { ASSERT_EQ(::symlink("tune.mod", (f / "link.kv").c_str()), 0); }},
        {"hard link", "hard", "HARD.KV",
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
        RunResult run = runKavrin(folder.path(), {"tune.mod", c.targetArg}, "Y\n");
        EXPECT_EQ(run.out, BANNER + QUESTION + "\n");
        EXPECT_EQ(run.err, "kavrin: " + c.shownName + ": the file is already open as the source\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(folder.listing(), before);
        EXPECT_EQ(folder.read("tune.mod"), moduleBytes);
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
