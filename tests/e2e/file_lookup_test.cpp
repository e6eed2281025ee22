// Names are matched on disk without regard to letter case, and a new target is created
// in the spelling the user typed.
#include <gtest/gtest.h>

#include <sstream>

#include "modbuild/mod_builder.h"
#include "tests/e2e/program_run.h"

namespace {

using Listing = std::vector<std::string>;

struct SpellingCase {
    std::vector<std::string> args;
    Listing before;       // the module is written to the first entry that is a file; the others hold one byte
    std::string shown;    // the names after "Converting "
    Listing after;
};

TEST(FileLookup, SourceIsFoundInAnyCaseAndTargetKeepsTheTypedSpelling) {
    const SpellingCase cases[] = {
        {{"tune"}, {"TUNE.MOD"}, "TUNE.MOD to TUNE.KV", {"TUNE.MOD", "tune.kv"}},
        {{"TUNE"}, {"tune.mod"}, "TUNE.MOD to TUNE.KV", {"TUNE.KV", "tune.mod"}},
        {{"Tune.Mod"}, {"tune.mod"}, "TUNE.MOD to TUNE.KV", {"Tune.kv", "tune.mod"}},
        {{"Tune"}, {"tune.mod"}, "TUNE.MOD to TUNE.KV", {"Tune.kv", "tune.mod"}},
        {{"songs/tune"}, {"SONGS", "SONGS/Tune.MOD"}, "SONGS/TUNE.MOD to SONGS/TUNE.KV", {"SONGS", "SONGS/Tune.MOD", "SONGS/tune.kv"}},
        {{"Songs/Tune", "songs/out"}, {"SONGS", "SONGS/tune.mod"}, "SONGS/TUNE.MOD to SONGS/OUT.KV",
         {"SONGS", "SONGS/out.kv", "SONGS/tune.mod"}},
        // 'z' is the last letter that folds.
        {{"zz"}, {"ZZ.MOD"}, "ZZ.MOD to ZZ.KV", {"ZZ.MOD", "zz.kv"}},
        {{"ZZ"}, {"zz.mod"}, "ZZ.MOD to ZZ.KV", {"ZZ.KV", "zz.mod"}},
        // Only the whole name matches: "tune.mod.bak" and "tune.m" are other files.
        {{"tune"}, {"Tune.Mod", "tune.m", "tune.mod.bak"}, "TUNE.MOD to TUNE.KV",
         {"Tune.Mod", "tune.kv", "tune.m", "tune.mod.bak"}},
    };
    for (const SpellingCase& c : cases) {
        SCOPED_TRACE("argument [" + c.args[0] + "]");
        TempFolder folder;
        bool moduleWritten = false;
        for (const std::string& name : c.before) {
            if (name.find('.') == std::string::npos) {
                folder.makeFolder(name);
            } else {
                folder.write(name, moduleWritten ? std::vector<std::uint8_t>{'x'} : smallModule());
                moduleWritten = true;
            }
        }
        RunResult run = runKavrin(folder.path(), c.args);
        EXPECT_EQ(run.out, BANNER + "Converting " + c.shown + "\n 100 % complete\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(folder.listing(), c.after);
    }
}

TEST(FileLookup, ExistingTargetInAnotherCaseIsTheOneReplaced) {
    TempFolder folder;
    folder.write("tune.mod", smallModule());
    folder.write("OUT.KV", "older\n");
    RunResult run = runKavrin(folder.path(), {"tune", "out"}, "y\n");
    EXPECT_EQ(run.out, BANNER + QUESTION + "\nConverting TUNE.MOD to OUT.KV\n 100 % complete\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.listing(), (Listing{"OUT.KV", "tune.mod"}));
    EXPECT_EQ(folder.read("OUT.KV").substr(0, 4), "Mus1");
}

struct ChoiceCase {
    const char* what;
    std::string arg;
    std::string moduleFile;  // the only one of the files that holds a module
    bool converts;
};

// Several files can match one name; which is read shows in whether the run converts.
TEST(FileLookup, ExactSpellingWinsOtherwiseFirstMatchInByteOrder) {
    const Listing files = {"TUNE.MOD", "Tune.mod", "tUNE.MOD", "tune.mod"};
    const ChoiceCase cases[] = {
        {"exact lower case", "tune.mod", "tune.mod", true},
        {"exact upper case", "TUNE.MOD", "tune.mod", false},
        {"exact mixed case", "tUNE.MOD", "tUNE.MOD", true},
        {"no exact match, first in byte order", "tune.MOD", "TUNE.MOD", true},
        {"no exact match, later ones ignored", "tune.MOD", "Tune.mod", false},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ModBuilder notAModule;
        notAModule.tag("XXXX");
        for (const std::string& name : files) {
            folder.write(name, name == c.moduleFile ? smallModule() : notAModule.build());
        }
        RunResult run = runKavrin(folder.path(), {c.arg});
        std::string result = c.converts ? "Converting TUNE.MOD to TUNE.KV\n 100 % complete\n" : "";
        EXPECT_EQ(run.out, BANNER + result);
        EXPECT_EQ(run.err.rfind(c.converts ? "" : NOT_A_MOD_LINE, 0), 0u) << run.err;
        EXPECT_EQ(run.status, c.converts ? 0 : 1);
    }
}

// Found in another case than typed, the source is named as it is on disk in every line
// about it, the hint to kvinfo --mod included; the new target keeps the typed spelling.
TEST(FileLookup, LinesAboutTheSourceNameItAsFoundOnDisk) {
    ModBuilder mod;
    mod.orders({0, 1}).patterns(1);                 // position 1 names a pattern the file lacks
    mod.cell(0, 0, 1, cellOf(428, 0, 4, 0x21));     // a vibrato, which the KV engine does not play
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "--strict" : "plain");
        TempFolder folder;
        folder.write("na\xc3\xafve.MOD", mod.build());
        std::vector<std::string> args = {"na\xc3\xafve"};
        if (strict) args.insert(args.begin(), "--strict");
        RunResult run = runKavrin(folder.path(), args);
        EXPECT_EQ(run.status, strict ? 1 : 0) << run.err;
        std::istringstream lines(run.err);
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            EXPECT_EQ(line.rfind("kavrin: na\xc3\xafve.MOD: ", 0), 0u) << line;
            EXPECT_EQ(line.find("na\xc3\xafve.mod"), std::string::npos) << line;
        }
        EXPECT_GE(count, 2) << run.err;
        if (!strict) {
            EXPECT_NE(run.err.find("kvinfo --mod 'na\xc3\xafve.MOD'"), std::string::npos) << run.err;
            EXPECT_TRUE(folder.exists("na\xc3\xafve.kv"));
        }
    }
}

}  // namespace
