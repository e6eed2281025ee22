// How the argument text becomes the two file names, in the parser and as the program
// shows and uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "frontend/file_names.h"
#include "tests/e2e/program_run.h"

namespace {

struct NamesCase {
    std::string text;
    std::optional<std::pair<std::string, std::string>> names;  // source, target
};

TEST(CommandLine, SplitsAtTheFirstBlankAndAddsDefaultExtensions) {
    const NamesCase cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"tune", {{"TUNE.MOD", "TUNE.KV"}}},
        {"tune.mod", {{"TUNE.MOD", "TUNE.KV"}}},
        {"  tune.mod", {{"TUNE.MOD", "TUNE.KV"}}},
        {"tune.mod ", {{"TUNE.MOD", "TUNE.KV"}}},
        {"tune.mod out", {{"TUNE.MOD", "OUT.KV"}}},
        {"tune out.bin", {{"TUNE.MOD", "OUT.BIN"}}},
        {"tune.", {{"TUNE.", "TUNE.KV"}}},
        {"tune.mod  out.kv", {{"TUNE.MOD", " OUT.KV"}}},
        {"tune.mod out extra", {{"TUNE.MOD", "OUT EXTRA.KV"}}},
        {"tune.mod out.kv extra", {{"TUNE.MOD", "OUT.KV EXTRA"}}},
        {"mods.old/tune", {{"MODS.OLD/TUNE", "MODS.KV"}}},
        {"../songs/tune", {{"../SONGS/TUNE", ".KV"}}},
        {"set.one/tune.mod", {{"SET.ONE/TUNE.MOD", "SET.KV"}}},
        {"one.two.three", {{"ONE.TWO.THREE", "ONE.KV"}}},
        {"tune.mod\tout", {{"TUNE.MOD\tOUT", "TUNE.KV"}}},
        {"tune.mod out ", {{"TUNE.MOD", "OUT .KV"}}},
        {"t\xe9te", {{"T\xe9TE.MOD", "T\xe9TE.KV"}}},  // only a..z change case
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE("argument text [" + c.text + "]");
        std::optional<FileNames> names = parseCommandLine(c.text);
        ASSERT_EQ(names.has_value(), c.names.has_value());
        if (!names) continue;
        EXPECT_EQ(names->source, c.names->first);
        EXPECT_EQ(names->target, c.names->second);
    }
}

struct ProgramCase {
    std::vector<std::string> args;
    std::string sourceFile;  // as it lies on disk
    std::string shownNames;  // what "Converting " is followed by
    std::string createdFile;
};

// The shell splits the command line into words and the program joins them again; blanks
// inside one word still reach the parser, and the names are used as they stand.
TEST(CommandLine, ProgramConvertsAndCreatesTheNamesItAnnounces) {
    const ProgramCase cases[] = {
        {{"tune", "out.bin"}, "tune.mod", "TUNE.MOD to OUT.BIN", "out.bin"},
        {{"  tune.mod"}, "tune.mod", "TUNE.MOD to TUNE.KV", "tune.kv"},
        {{"tune.mod", "out", "extra"}, "tune.mod", "TUNE.MOD to OUT EXTRA.KV", "out extra.kv"},
        {{"tune.mod  out.kv"}, "tune.mod", "TUNE.MOD to  OUT.KV", " out.kv"},
        {{"tune.mod\tout"}, "tune.mod\tout", "TUNE.MOD\tOUT to TUNE.KV", "tune.kv"},
        {{"tune."}, "tune.", "TUNE. to TUNE.KV", "tune.kv"},
        {{"mods.old/tune"}, "mods.old/tune", "MODS.OLD/TUNE to MODS.KV", "mods.kv"},
    };
    for (const ProgramCase& c : cases) {
        std::string shownArgs;
        for (const std::string& arg : c.args) shownArgs += "[" + arg + "]";
        SCOPED_TRACE("arguments " + shownArgs);
        TempFolder folder;
        if (c.sourceFile.find('/') != std::string::npos) {
            folder.makeFolder(c.sourceFile.substr(0, c.sourceFile.find('/')));
        }
        folder.write(c.sourceFile, smallModule());
        RunResult run = runKavrin(folder.path(), c.args);
        EXPECT_EQ(run.out, BANNER + "Converting " + c.shownNames + "\n 100 % complete\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(folder.read(c.createdFile).substr(0, 4), "Mus1");
        std::vector<std::string> expected{c.sourceFile, c.createdFile};
        if (c.sourceFile.find('/') != std::string::npos) expected.push_back(c.sourceFile.substr(0, c.sourceFile.find('/')));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.listing(), expected) << "nothing but the announced target is created";
    }
}

}  // namespace
