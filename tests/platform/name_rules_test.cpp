// The name rules of the three programs in both styles, on every system (the Windows build
// runs the same table under wine): where a name's last part begins, the default targets
// and extensions, a folder as the target, and the Windows command line's words and
// wildcards.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "converter/file_names.h"
#include "kvplay/command_line.h"
#include "platform/command_words.h"
#include "platform/path_names.h"

namespace {

// Tables of typed names and command lines are run through the path, file name and command line
// functions, with the expected results written out beside them. The style is passed as an argument
// to the path functions, so neither set of rules depends on the system the test runs on. The
// command line tests follow the order of real use: a line is split into words that remember
// whether they were quoted, and the expansion then uses that mark and a folder lister, here a fake
// one, to replace wildcards. Rows are independent of each other, and the trace message tells which
// one failed.
constexpr PathStyle POSIX = PathStyle::Posix;
constexpr PathStyle WINDOWS = PathStyle::Windows;

const char* styleName(PathStyle style) { return style == WINDOWS ? "Windows" : "POSIX"; }

TEST(NameRules, TheLastPartBeginsAfterTheLastSeparatorAndNeverInsideARoot) {
    struct Case {
        PathStyle style;
        std::string path;
        std::string base;
        std::string folder;
    };
    const Case CASES[] = {
        {WINDOWS, R"(C:\Users\john.smith\Music\song.mod)", "song.mod", R"(C:\Users\john.smith\Music)"},
        {WINDOWS, R"(set.one\tune.mod)", "tune.mod", "set.one"},
        {WINDOWS, "set.one/tune.mod", "tune.mod", "set.one"},
        {WINDOWS, R"(mixed/dir\tune.mod)", "tune.mod", "mixed/dir"},
        {WINDOWS, "C:tune.mod", "tune.mod", "C:"},
        {WINDOWS, R"(C:\tune.mod)", "tune.mod", R"(C:\)"},
        {WINDOWS, R"(C:\)", "", R"(C:\)"},
        {WINDOWS, "C:", "", "C:"},
        {WINDOWS, R"(\tune.mod)", "tune.mod", R"(\)"},
        {WINDOWS, R"(\\server\share\tune.mod)", "tune.mod", R"(\\server\share\)"},
        {WINDOWS, R"(\\server\share\)", "", R"(\\server\share\)"},
        {WINDOWS, R"(\\server\share)", "", R"(\\server\share)"},
        {WINDOWS, R"(sub\)", "", "sub"},
        {WINDOWS, "tune.mod", "tune.mod", "."},
        {POSIX, R"(set.one\tune.mod)", R"(set.one\tune.mod)", "."},
        {POSIX, "set.one/tune.mod", "tune.mod", "set.one"},
        {POSIX, "/tune.mod", "tune.mod", "/"},
        {POSIX, "C:tune.mod", "C:tune.mod", "."},
        {POSIX, "sub/", "", "sub"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(styleName(c.style)) + " " + c.path);
        EXPECT_EQ(baseName(c.path, c.style), c.base);
        EXPECT_EQ(folderOf(c.path, c.style), c.folder);
    }
}

TEST(NameRules, DefaultTargetsAndExtensionsLookOnlyAtTheLastPart) {
    struct Case {
        PathStyle style;
        // An empty target means that none was typed, so it is derived from the source.
        std::string source, target;      // as typed
        std::string typedSource, typedTarget;  // after the rules
    };
    // A last part without a dot receives the extension, in capitals if the name is in capitals:
    // TUNE becomes TUNE.MOD, while C:tune stays in small letters despite its drive letter. Dots in
    // folders do not count, so mods.old\out still gets .kv. The default target drops everything
    // from the first dot of the last part: in the POSIX style set.one\tune.mod is a single name,
    // which leaves "set" and gives set.kv.
    const Case CASES[] = {
        {WINDOWS, R"(C:\Users\john.smith\Music\song.mod)", "", R"(C:\Users\john.smith\Music\song.mod)",
         R"(C:\Users\john.smith\Music\song.kv)"},
        {WINDOWS, R"(set.one\tune.mod)", "", R"(set.one\tune.mod)", R"(set.one\tune.kv)"},
        {WINDOWS, R"(set.one\tune)", "", R"(set.one\tune.mod)", R"(set.one\tune.kv)"},
        {WINDOWS, R"(SET.ONE\TUNE)", "", R"(SET.ONE\TUNE.MOD)", R"(SET.ONE\TUNE.KV)"},
        {WINDOWS, "C:tune", "", "C:tune.mod", "C:tune.kv"},
        {WINDOWS, "tune.mod", R"(C:\)", "tune.mod", R"(C:\tune.kv)"},
        {WINDOWS, "tune.mod", "C:", "tune.mod", "C:tune.kv"},
        {WINDOWS, "tune.mod", R"(\\server\share\)", "tune.mod", R"(\\server\share\tune.kv)"},
        {WINDOWS, "tune.mod", R"(out\)", "tune.mod", R"(out\tune.kv)"},
        {WINDOWS, "tune.mod", R"(mods.old\out)", "tune.mod", R"(mods.old\out.kv)"},
        // cmd's completion of "my folder\" arrives as `my folder"`.
        {WINDOWS, "tune.mod", "my folder\"", "tune.mod", R"(my folder\tune.kv)"},
        {WINDOWS, R"(my set.one\tune.mod)", R"(C:\Games\my folder")", R"(my set.one\tune.mod)",
         R"(C:\Games\my folder\tune.kv)"},
        {POSIX, R"(set.one\tune.mod)", "", R"(set.one\tune.mod)", "set.kv"},
        {POSIX, "set.one/tune.mod", "", "set.one/tune.mod", "set.one/tune.kv"},
        {POSIX, "tune.mod", "out/", "tune.mod", "out/tune.kv"},
        {POSIX, "tune.mod", "my folder\"", "tune.mod", "my folder\".kv"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(styleName(c.style)) + " " + c.source + " -> " + c.target);
        FileNames names = fileNamesFor(c.source, c.target, c.style);
        EXPECT_EQ(names.typedSource, c.typedSource);
        EXPECT_EQ(names.typedTarget, c.typedTarget);
    }
}

TEST(NameRules, AFolderAsTheTargetReceivesTheDefaultTargetWithTheSystemsSeparator) {
    struct Case {
        PathStyle style;
        std::string source, folder, inside;
    };
    // Only the source's last part moves into the folder, so set.one does not appear again below
    // set.two. A drive alone gets no separator, because D:\tune.kv would be in the drive's root
    // and not in its current folder.
    const Case CASES[] = {
        {WINDOWS, R"(set.one\tune.mod)", "set.two", R"(set.two\tune.kv)"},
        {WINDOWS, "tune.mod", R"(\\server\share)", R"(\\server\share\tune.kv)"},
        {WINDOWS, "tune.mod", "D:", "D:tune.kv"},
        {POSIX, "set.one/tune.mod", "set.two", "set.two/tune.kv"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(styleName(c.style)) + " " + c.folder);
        // This call fills in what belongs to the source; the target it works out is replaced on
        // the next line, so that insideFolder starts from the bare folder name.
        FileNames names = fileNamesFor(c.source, c.folder, c.style);
        names.typedTarget = c.folder;  // as it stood before the extension rule
        EXPECT_EQ(insideFolder(names, c.style).typedTarget, c.inside);
    }
}

TEST(NameRules, KvplaysDefaultWavNameReplacesOnlyTheLastPartsExtension) {
    struct Case {
        PathStyle style;
        std::string input, output;
    };
    // A name without an extension gets .wav added, in capitals where the name is in capitals. The
    // POSIX row with a backslash is one name whose extension starts at its only dot, so
    // ".one\tune" is replaced as a whole.
    const Case CASES[] = {
        {WINDOWS, R"(C:\Users\john.smith\tune)", R"(C:\Users\john.smith\tune.wav)"},
        {WINDOWS, R"(SET.ONE\TUNE.MOD)", R"(SET.ONE\TUNE.WAV)"},
        {WINDOWS, "C:tune.kv", "C:tune.wav"},
        {POSIX, R"(set.one\tune)", R"(set.wav)"},
        {POSIX, "set.one/tune", "set.one/tune.wav"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(styleName(c.style)) + " " + c.input);
        EXPECT_EQ(defaultOutputName(c.input, c.style), c.output);
    }
}

TEST(WindowsCommandLine, SplitsAsTheCRuntimeDoes) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
        // Runs parallel to words and must have the same length, since the loop below uses one
        // index for both.
        std::vector<bool> quoted;
    };
    // Backslashes are special only before a quote: each pair gives one backslash, and an odd one
    // left over makes the quote a plain character. So a\\"b c" gives a\b c, and a\\\"b gives a\"b
    // without counting as quoted. In "my folder\" the last quote is therefore part of the word,
    // which runs to the end of the line. A doubled quote inside quotes gives one quote, and ""
    // alone still makes an empty word.
    const Case CASES[] = {
        {"kavrin tune.mod", {"kavrin", "tune.mod"}, {false, false}},
        {R"("C:\Program Files\kavrin.exe" a  b)", {R"(C:\Program Files\kavrin.exe)", "a", "b"}, {true, false, false}},
        {R"(kavrin "my tune.mod" out)", {"kavrin", "my tune.mod", "out"}, {false, true, false}},
        {R"(kavrin tune.mod "my folder\")", {"kavrin", "tune.mod", "my folder\""}, {false, false, true}},
        {R"(kavrin C:\music\ x)", {"kavrin", R"(C:\music\)", "x"}, {false, false, false}},
        {R"(kavrin a\\"b c" d)", {"kavrin", R"(a\b c)", "d"}, {false, true, false}},
        {R"(kavrin a\\\"b)", {"kavrin", R"(a\"b)"}, {false, false}},
        {R"(kavrin "a""b")", {"kavrin", R"(a"b)"}, {false, true}},
        {"kavrin \t \"\"", {"kavrin", ""}, {false, true}},
        {"kavrin \"*.mod\"", {"kavrin", "*.mod"}, {false, true}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.line);
        std::vector<CommandWord> words = splitWindowsCommandLine(c.line);
        // Stops here on a different count, because the loop reads c.words at each index of the
        // result.
        ASSERT_EQ(words.size(), c.words.size());
        for (std::size_t k = 0; k < words.size(); ++k) {
            EXPECT_EQ(words[k].text, c.words[k]) << k;
            EXPECT_EQ(words[k].quoted, c.quoted[k]) << k;
        }
    }
}

TEST(WindowsWildcards, MatchWithoutRegardToCase) {
    struct Case {
        std::string pattern, name;
        bool matches;
    };
    // The pattern must cover the whole name, so *a*b fails on a trailing c. A star may match
    // nothing; a question mark takes exactly one character, even one of two bytes in UTF-8. "*.*"
    // and "tune.*" also accept names without a dot. The last row fixes a limit: small and capital
    // accented e do not match each other.
    const Case CASES[] = {
        {"*.mod", "tune.mod", true},   {"*.mod", "TUNE.MOD", true},  {"*.mod", "tune.modx", false},
        {"*.mod", ".mod", true},       {"t?ne.mod", "tune.mod", true}, {"t?ne.mod", "tne.mod", false},
        {"?.mod", "\xc3\xa9.mod", true}, {"*", "anything", true},     {"*.*", "noextension", true},
        {"tune.*", "tune", true},      {"tune.*", "tune.kv", true},  {"*a*b*", "xxaxxbxx", true},
        {"*a*b", "xxaxxbxxc", false},  {"\xc3\xa9*", "\xc3\x89t\xc3\xa9", false},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.pattern + " " + c.name);
        EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches);
    }
}

// The folders the expansion sees, by name as typed.
std::vector<std::string> namesOfFakeFolders(const std::string& folder) {
    // The key is the part of the word before the wildcard name, exactly as typed with its
    // separator or colon; the empty key is the current folder. The names are deliberately out of
    // order, so that the sorting shows.
    static const std::map<std::string, std::vector<std::string>> FOLDERS = {
        {"", {".", "..", "b.mod", "A.MOD", "c.Mod", "notes.txt", "set.one"}},
        {R"(set.one\)", {"only.mod", "other.xm"}},
        {"C:", {"drive.mod"}},
    };
    auto found = FOLDERS.find(folder);
    // An unknown folder looks the same as an empty one, and in both cases the word stays as typed.
    return found == FOLDERS.end() ? std::vector<std::string>{} : found->second;
}

TEST(WindowsWildcards, ExpandToTheMatchingNamesSortedOrStayAsTyped) {
    struct Case {
        const char* what;
        std::string line;
        std::vector<std::string> arguments;
    };
    // The typed folder part is put back before each match: C:*.mod finds drive.mod and becomes
    // C:drive.mod. Quoted words and words after -- are left alone even though *.mod has matches in
    // the current folder. Wildcards count only in the last part of a path, and the program's own
    // name is not expanded.
    const Case CASES[] = {
        {"several", "kavrin --each *.mod", {"kavrin", "--each", "A.MOD", "b.mod", "c.Mod"}},
        {"one, in a folder", R"(kvplay set.one\*.mod)", {"kvplay", R"(set.one\only.mod)"}},
        {"one, with ?", R"(kvinfo set.one\????.mod)", {"kvinfo", R"(set.one\only.mod)"}},
        {"a drive's current folder", "kavrin C:*.mod", {"kavrin", "C:drive.mod"}},
        {"none: as typed", "kavrin *.xm", {"kavrin", "*.xm"}},
        {"a folder that is not there", R"(kavrin gone\*.mod)", {"kavrin", R"(gone\*.mod)"}},
        {"in quotes", R"(kavrin "*.mod")", {"kavrin", "*.mod"}},
        {"after --", "kavrin -- *.mod", {"kavrin", "--", "*.mod"}},
        {"an option's word", "kavrin --positions=*", {"kavrin", "--positions=*"}},
        {"a wildcard in a folder's part", R"(kavrin *\only.mod)", {"kavrin", R"(*\only.mod)"}},
        {"the program's name", "k*vrin tune", {"k*vrin", "tune"}},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        // The words come from the real splitter, so the quoted case depends on the mark it sets.
        EXPECT_EQ(expandedArguments(splitWindowsCommandLine(c.line), namesOfFakeFolders), c.arguments);
    }
}

}  // namespace
