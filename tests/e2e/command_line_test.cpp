// How the words of the command line become the two file names, in the parser and as the
// program shows and uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "converter/command_line.h"
#include "tests/e2e/program_run.h"

namespace {

using Words = std::vector<std::string>;

struct NamesCase {
    Words words;
    std::optional<std::pair<std::string, std::string>> names;  // source, target
};

void PrintTo(const NamesCase& c, std::ostream* out) {
    for (const std::string& word : c.words) *out << "[" << word << "]";
}

std::optional<std::pair<std::string, std::string>> namesOf(const Words& words) {
    CommandLine line = parseCommandLine(words);
    if (line.request != CommandLine::Request::Convert) return std::nullopt;
    return std::make_pair(line.conversions.at(0).source, line.conversions.at(0).target);
}

// The first word is the source, the rest the target; the extension rules look only at
// the name after the last "/".
TEST(CommandLine, SplitsIntoSourceAndTargetAndAddsDefaultExtensions) {
    const NamesCase cases[] = {
        {{}, std::nullopt},
        {{"   "}, std::nullopt},
        {{" ", " "}, std::nullopt},
        {{"tune"}, {{"TUNE.MOD", "TUNE.KV"}}},
        {{"tune.mod"}, {{"TUNE.MOD", "TUNE.KV"}}},
        {{"  tune.mod"}, {{"TUNE.MOD", "TUNE.KV"}}},
        {{"", "tune.mod"}, {{"TUNE.MOD", "TUNE.KV"}}},
        {{"tune.mod", ""}, {{"TUNE.MOD", "TUNE.KV"}}},
        {{"tune.mod", "out"}, {{"TUNE.MOD", "OUT.KV"}}},
        {{"tune", "out.bin"}, {{"TUNE.MOD", "OUT.BIN"}}},
        {{"tune."}, {{"TUNE.", "TUNE.KV"}}},
        {{"tune.mod", "", "out.kv"}, {{"TUNE.MOD", " OUT.KV"}}},
        {{"tune.mod", "out", "extra"}, {{"TUNE.MOD", "OUT EXTRA.KV"}}},
        {{"tune.mod", "out.kv", "extra"}, {{"TUNE.MOD", "OUT.KV EXTRA"}}},
        {{"tune.mod", "out "}, {{"TUNE.MOD", "OUT .KV"}}},
        {{"one.two.three"}, {{"ONE.TWO.THREE", "ONE.KV"}}},
        // A word is one name, blanks and tabs included.
        {{"my tune.mod"}, {{"MY TUNE.MOD", "MY TUNE.KV"}}},
        {{"my tune"}, {{"MY TUNE.MOD", "MY TUNE.KV"}}},
        {{"tune.mod  out.kv"}, {{"TUNE.MOD  OUT.KV", "TUNE.KV"}}},
        {{"tune.mod\tout"}, {{"TUNE.MOD\tOUT", "TUNE.KV"}}},
        {{"\ttune"}, {{"\tTUNE.MOD", "\tTUNE.KV"}}},  // only blanks are dropped at the start
        // Folders: only the name after the last "/" counts.
        {{"./mods/tune"}, {{"./MODS/TUNE.MOD", "./MODS/TUNE.KV"}}},
        {{"./mods/tune.mod"}, {{"./MODS/TUNE.MOD", "./MODS/TUNE.KV"}}},
        {{"mods.old/tune"}, {{"MODS.OLD/TUNE.MOD", "MODS.OLD/TUNE.KV"}}},
        {{"../songs/tune"}, {{"../SONGS/TUNE.MOD", "../SONGS/TUNE.KV"}}},
        {{"set.one/tune.mod"}, {{"SET.ONE/TUNE.MOD", "SET.ONE/TUNE.KV"}}},
        {{"music/v1.2/songs/tune.mod"}, {{"MUSIC/V1.2/SONGS/TUNE.MOD", "MUSIC/V1.2/SONGS/TUNE.KV"}}},
        {{"set.one/one.two.three"}, {{"SET.ONE/ONE.TWO.THREE", "SET.ONE/ONE.KV"}}},
        {{"tune", "out.d/out"}, {{"TUNE.MOD", "OUT.D/OUT.KV"}}},
        {{"/tmp/tune"}, {{"/TMP/TUNE.MOD", "/TMP/TUNE.KV"}}},
        // Nothing before the first dot of the last part: ".KV" in its own folder.
        {{".hid"}, {{".HID", ".KV"}}},
        {{"sub/.hid"}, {{"SUB/.HID", "SUB/.KV"}}},
        {{"sub.d/.hid.mod"}, {{"SUB.D/.HID.MOD", "SUB.D/.KV"}}},
        // A target ending in "/" is a folder: the default target goes inside it.
        {{"tune", "sub/"}, {{"TUNE.MOD", "SUB/TUNE.KV"}}},
        {{"mods/tune.x.mod", "out/"}, {{"MODS/TUNE.X.MOD", "OUT/TUNE.KV"}}},
        {{"tune", "sub"}, {{"TUNE.MOD", "SUB.KV"}}},
        // Only a..z change case, 'z' included.
        {{"zebra"}, {{"ZEBRA.MOD", "ZEBRA.KV"}}},
        {{"t\xe9te"}, {{"T\xe9TE.MOD", "T\xe9TE.KV"}}},
        {{"[a`{z}@]"}, {{"[A`{Z}@].MOD", "[A`{Z}@].KV"}}},
        // Options are known anywhere before "--"; after it every word is a name.
        {{"--", "--force"}, {{"--FORCE.MOD", "--FORCE.KV"}}},
        {{"--", "-x"}, {{"-X.MOD", "-X.KV"}}},
        {{"tune", "--", "-x"}, {{"TUNE.MOD", "-X.KV"}}},
        {{"-x"}, std::nullopt},
        {{"--force", "tune", "--quiet"}, {{"TUNE.MOD", "TUNE.KV"}}},
        {{"tune", "-fq", "out"}, {{"TUNE.MOD", "OUT.KV"}}},
        {{"-"}, {{"-.MOD", "-.KV"}}},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        EXPECT_EQ(namesOf(c.words), c.names);
    }
}

TEST(CommandLine, EachMakesEveryWordASourceWithItsDefaultTarget) {
    CommandLine line = parseCommandLine({"--each", "a", "sub/b.mod", "c.x.mod"});
    ASSERT_EQ(line.request, CommandLine::Request::Convert);
    std::vector<std::pair<std::string, std::string>> names;
    for (const FileNames& n : line.conversions) names.emplace_back(n.source, n.target);
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{
                         {"A.MOD", "A.KV"}, {"SUB/B.MOD", "SUB/B.KV"}, {"C.X.MOD", "C.KV"}}));
}

struct OptionCase {
    Words words;
    CommandLine::Request request;
    bool force, quiet, strict;
    std::string names;   // "SOURCE to TARGET" of the conversion, for Convert
    std::string fault;   // for Wrong
};

void PrintTo(const OptionCase& c, std::ostream* out) {
    for (const std::string& word : c.words) *out << "[" << word << "]";
}

// Every spelling of each option, before and after the names; a word that begins with "-"
// and is no option is an error, not a file name.
TEST(CommandLine, OptionsInEverySpellingAndPosition) {
    using R = CommandLine::Request;
    const OptionCase cases[] = {
        {{"--force", "tune"}, R::Convert, true, false, false, "TUNE.MOD to TUNE.KV", ""},
        {{"-f", "tune"}, R::Convert, true, false, false, "TUNE.MOD to TUNE.KV", ""},
        {{"tune", "--force"}, R::Convert, true, false, false, "TUNE.MOD to TUNE.KV", ""},
        {{"tune", "-f"}, R::Convert, true, false, false, "TUNE.MOD to TUNE.KV", ""},
        {{"--quiet", "tune"}, R::Convert, false, true, false, "TUNE.MOD to TUNE.KV", ""},
        {{"tune", "-q"}, R::Convert, false, true, false, "TUNE.MOD to TUNE.KV", ""},
        {{"-qf", "tune"}, R::Convert, true, true, false, "TUNE.MOD to TUNE.KV", ""},
        {{"-h"}, R::Help, false, false, false, "", ""},
        {{"tune", "--help"}, R::Help, false, false, false, "", ""},
        {{"-V"}, R::Version, false, false, false, "", ""},
        {{"tune", "--version"}, R::Version, false, false, false, "", ""},
        {{"--version", "--help"}, R::Help, false, false, false, "", ""},
        {{"-h", "--bogus"}, R::Help, false, false, false, "", ""},
        {{"--bogus", "-h"}, R::Wrong, false, false, false, "", "unknown option '--bogus'"},
        {{"-q", "tune"}, R::Convert, false, true, false, "TUNE.MOD to TUNE.KV", ""},
        {{"-x", "tune"}, R::Wrong, false, false, false, "", "unknown option '-x'"},
        {{"-tune.mod"}, R::Wrong, false, false, false, "", "unknown option '-tune.mod'"},
        {{"-qz", "tune"}, R::Wrong, false, false, false, "", "unknown option '-z'"},
        {{"--\x1b[2J"}, R::Wrong, false, false, false, "", "unknown option '--'$'\\033''[2J'"},
        {{"--quiet=1", "tune"}, R::Wrong, false, false, false, "", "option '--quiet' takes no value"},
        // Long options are matched whole: a prefix is no abbreviation, and an unknown
        // option given a value is named without it.
        {{"--forc", "tune"}, R::Wrong, false, false, false, "", "unknown option '--forc'"},
        {{"--qui", "tune"}, R::Wrong, false, false, false, "", "unknown option '--qui'"},
        {{"--x=VALUE", "tune"}, R::Wrong, false, false, false, "", "unknown option '--x'"},
        {{"--strict", "tune"}, R::Convert, false, false, true, "TUNE.MOD to TUNE.KV", ""},
        {{"--", "-q"}, R::Convert, false, false, false, "-Q.MOD to -Q.KV", ""},
        {{"tune", "--", "--force"}, R::Convert, false, false, false, "TUNE.MOD to --FORCE.KV", ""},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        CommandLine line = parseCommandLine(c.words);
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.fault, c.fault);
        if (c.request != R::Convert) continue;
        EXPECT_EQ(line.options.force, c.force);
        EXPECT_EQ(line.options.quiet, c.quiet);
        EXPECT_EQ(line.options.strict, c.strict);
        ASSERT_EQ(line.conversions.size(), 1u);
        EXPECT_EQ(line.conversions[0].source + " to " + line.conversions[0].target, c.names);
    }
}

struct ProgramCase {
    Words args;
    std::string sourceFile;  // as it lies on disk
    std::string shownNames;  // what "Converting " is followed by
    std::string createdFile;
    std::string folder = "";  // a folder that lies there too
};

void PrintTo(const ProgramCase& c, std::ostream* out) {
    for (const std::string& word : c.args) *out << "[" << word << "]";
}

// Every folder on the way to `file`, outermost first.
std::vector<std::string> foldersOf(const std::string& file) {
    std::vector<std::string> folders;
    for (std::size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        folders.push_back(file.substr(0, slash));
    }
    return folders;
}

// The names are used as they stand: the target lands beside the source and nothing else
// is created.
TEST(CommandLine, ProgramConvertsAndCreatesTheNamesItAnnounces) {
    const ProgramCase cases[] = {
        {{"tune", "out.bin"}, "tune.mod", "TUNE.MOD to OUT.BIN", "out.bin"},
        {{"  tune.mod"}, "tune.mod", "TUNE.MOD to TUNE.KV", "tune.kv"},
        {{"tune.mod", "out", "extra"}, "tune.mod", "TUNE.MOD to OUT EXTRA.KV", "out extra.kv"},
        {{"my tune.mod"}, "my tune.mod", "MY TUNE.MOD to MY TUNE.KV", "my tune.kv"},
        {{"tune."}, "tune.", "TUNE. to TUNE.KV", "tune.kv"},
        {{"--", "-tune"}, "-tune.mod", "-TUNE.MOD to -TUNE.KV", "-tune.kv"},
        {{"./mods/tune.mod"}, "mods/tune.mod", "./MODS/TUNE.MOD to ./MODS/TUNE.KV", "mods/tune.kv"},
        {{"mods.old/tune"}, "mods.old/tune.mod", "MODS.OLD/TUNE.MOD to MODS.OLD/TUNE.KV", "mods.old/tune.kv"},
        {{"music/v1.2/songs/tune.mod"}, "music/v1.2/songs/tune.mod",
         "MUSIC/V1.2/SONGS/TUNE.MOD to MUSIC/V1.2/SONGS/TUNE.KV", "music/v1.2/songs/tune.kv"},
        {{"set.one/tune.mod", "set.one/out"}, "set.one/tune.mod", "SET.ONE/TUNE.MOD to SET.ONE/OUT.KV",
         "set.one/out.kv"},
        // An added extension is upper case when the last part of the name has no lower-case letter.
        {{"mods/TUNE"}, "mods/TUNE.MOD", "MODS/TUNE.MOD to MODS/TUNE.KV", "mods/TUNE.KV"},
        {{"MODS/tune"}, "MODS/tune.mod", "MODS/TUNE.MOD to MODS/TUNE.KV", "MODS/tune.kv"},
        {{"tune", "OUT"}, "tune.mod", "TUNE.MOD to OUT.KV", "OUT.KV"},
        {{".hid"}, ".hid", ".HID to .KV", ".kv"},
        {{"sub/.hid"}, "sub/.hid", "SUB/.HID to SUB/.KV", "sub/.kv"},
        // A target that names a folder receives the default target inside it, as cp does.
        {{"tune", "sub/"}, "tune.mod", "TUNE.MOD to SUB/TUNE.KV", "sub/tune.kv", "sub"},
        {{"tune", "sub"}, "tune.mod", "TUNE.MOD to SUB.KV", "sub.kv", "sub"},
        {{"tune", "out.kv"}, "tune.mod", "TUNE.MOD to OUT.KV/TUNE.KV", "out.kv/tune.kv", "out.kv"},
        {{"mods/Tune.Mod", "Out"}, "mods/Tune.Mod", "MODS/TUNE.MOD to OUT.KV/TUNE.KV", "Out.kv/Tune.kv", "Out.kv"},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        TempFolder folder;
        for (const std::string& sub : foldersOf(c.sourceFile)) folder.makeFolder(sub);
        if (!c.folder.empty()) folder.makeFolder(c.folder);
        folder.write(c.sourceFile, smallModule());
        RunResult run = runKavrin(folder.path(), c.args);
        EXPECT_EQ(run.out, BANNER + "Converting " + c.shownNames + "\n 100 % complete\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(folder.read(c.createdFile).substr(0, 4), "Mus1");
        std::vector<std::string> expected = foldersOf(c.sourceFile);
        if (!c.folder.empty()) expected.push_back(c.folder);
        expected.push_back(c.sourceFile);
        expected.push_back(c.createdFile);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(folder.listing(), expected) << "nothing but the announced target is created";
    }
}

struct ShownCase {
    std::string file;   // the source's name on disk and as typed
    std::string shown;  // how the "Converting" line shows it
    std::string typed;  // how an error shows it: as typed, to be copied into a command
};

void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.shown; }

// A name cannot move the cursor, retitle the terminal or fake a line: control bytes are
// shown as a shell would quote them, in the "Converting" line and in every error. A tab
// only moves along the line, and is shown as it stands.
TEST(CommandLine, ControlBytesInNamesAreShownQuoted) {
    const ShownCase cases[] = {
        {"a\nb.mod", "'A'$'\\n''B.MOD'", "'a'$'\\n''b.mod'"},
        {"x\x1b]0;owned\a.mod", "'X'$'\\033'']0;OWNED'$'\\a''.MOD'", "'x'$'\\033'']0;owned'$'\\a''.mod'"},
        {"\ttab.mod", "\tTAB.MOD", "\ttab.mod"},
        {"tune.mod\tout", "TUNE.MOD\tOUT", "tune.mod\tout"},
        {"del\x7f.mod", "'DEL'$'\\177''.MOD'", "'del'$'\\177''.mod'"},
        {"it's\n.mod", "'IT'\\''S'$'\\n''.MOD'", "'it'\\''s'$'\\n''.mod'"},
        {"end.mod\r", "'END.MOD'$'\\r'", "'end.mod'$'\\r'"},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        TempFolder folder;
        folder.write(c.file, smallModule());
        RunResult run = runKavrin(folder.path(), {c.file, "out"});
        EXPECT_EQ(run.out, BANNER + "Converting " + c.shown + " to OUT.KV\n 100 % complete\n");
        EXPECT_EQ(run.status, 0);
        run = runKavrin(folder.path(), {c.file, c.file});
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "kavrin: " + c.typed + ": is a MOD module, not replaced by KV data");
        EXPECT_EQ(run.status, 1);
    }
}

}  // namespace
