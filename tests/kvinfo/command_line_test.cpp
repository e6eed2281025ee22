// The command line: options before or after the files, --pattern=N, "--", several files
// with a heading each and the worst status, and errors that name the file and the reason.
#include <gtest/gtest.h>

#include <csignal>

#include "kvinfo/command_line.h"
#include "modbuild/mod_builder.h"
#include "tests/kvinfo/kvinfo_run.h"
#include "tests/support/small_song.h"

namespace {

// Both requests are answered in a folder that holds no song. The usage line may stand anywhere in
// the help, while the version output must begin with the program's name.
TEST(KvinfoCommandLine, HelpAndVersionGoToStandardOutput) {
    TempFolder folder;
    RunResult help = runKvinfo(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("kvinfo --mod [--json] [--fail-on heard|any|none] FILE.MOD..."), std::string::npos)
        << help.out;
    // The newline at `end` is not counted, so a line of exactly 80 characters passes and one of 81
    // fails.
    for (std::size_t start = 0, end; start < help.out.size(); start = end + 1) {
        end = help.out.find('\n', start);
        EXPECT_LE(end - start, 80u) << help.out.substr(start, end - start);
    }
    RunResult version = runKvinfo(folder, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kvinfo ", 0), 0u) << version.out;
}

// One command line and what parseCommandLine should make of it. Where a fault is expected, the
// other fields are filler and are not compared; for help and version the mode alone is compared.
struct SpellingCase {
    std::vector<std::string> words;
    Request::Mode mode;
    int pattern;
    bool json;
    std::vector<std::string> files;
    // The bare message, empty when parsing succeeds. The program puts "kvinfo: " before it and the
    // usage hint after it, as the table in FormsFilesAndStatuses shows.
    std::string fault;
};

// Every spelling of each option, before and after the files, read in the program itself.
TEST(KvinfoCommandLine, OptionsInEverySpellingAndPosition) {
    using M = Request::Mode;
    // A pattern number is judged by its value, not by its count of digits: 003 is 3 and 0000255 is
    // 255, while 256 is one too many. After "--" even --mod is a file name, and so is a lone "-".
    const SpellingCase cases[] = {
        {{"--pattern", "3", "A.KV"}, M::Pattern, 3, false, {"A.KV"}, ""},
        {{"A.KV", "--pattern=3"}, M::Pattern, 3, false, {"A.KV"}, ""},
        {{"A.KV", "--pattern", "003"}, M::Pattern, 3, false, {"A.KV"}, ""},
        {{"--pattern", "0000255", "A.KV"}, M::Pattern, 255, false, {"A.KV"}, ""},
        {{"--pattern", "256", "A.KV"}, M::Summary, 0, false, {}, "--pattern needs a pattern number 0..255, not 256"},
        {{"A.KV", "--mod", "B.KV", "--json"}, M::Mod, 0, true, {"A.KV", "B.KV"}, ""},
        {{"--dump", "--", "--mod"}, M::Dump, 0, false, {"--mod"}, ""},
        {{"-", "--dump"}, M::Dump, 0, false, {"-"}, ""},
        {{"A.KV", "-h"}, M::Help, 0, false, {}, ""},
        {{"-V", "A.KV"}, M::Version, 0, false, {}, ""},
        {{"A.KV", "-j"}, M::Summary, 0, false, {}, "unknown option '-j'"},
        {{"A.KV", "--json=yes"}, M::Summary, 0, false, {}, "option '--json' takes no value"},
        {{"A.KV", "--pattern"}, M::Summary, 0, false, {}, "option '--pattern' needs a value"},
    };
    for (const SpellingCase& c : cases) {
        std::string line;
        for (const std::string& word : c.words) line += " " + word;
        SCOPED_TRACE("kvinfo" + line);
        std::vector<char*> argv;
        // argv starts with the first word, with no program name before it. The pointers lead into
        // the strings of c.words, which outlive the call.
        for (const std::string& word : c.words) argv.push_back(const_cast<char*>(word.c_str()));
        Request request;
        std::optional<std::string> fault = parseCommandLine(argv, request);
        EXPECT_EQ(fault.value_or(""), c.fault);
        if (fault) continue;
        EXPECT_EQ(request.mode, c.mode);
        if (c.mode == M::Help || c.mode == M::Version) continue;
        EXPECT_EQ(request.pattern, c.pattern);
        EXPECT_EQ(request.json, c.json);
        EXPECT_EQ(request.files, c.files);
    }
}

// The first line of each file's output; files are set apart by an empty line.
std::vector<std::string> blockHeadings(const std::string& out) {
    // Take the lines A, x, an empty line and B: the pair of newlines is found at 3, so the next
    // block starts at 5 and the result is A, B. Empty output gives no headings, which is how the
    // table below says that nothing was printed.
    std::vector<std::string> headings;
    std::size_t at = 0;
    while (at < out.size()) {
        headings.push_back(out.substr(at, out.find('\n', at) - at));
        std::size_t gap = out.find("\n\n", at);
        // No further gap means that this was the last block. An empty line inside the help text
        // counts as a gap too, which is why the -h case lists two headings.
        if (gap == std::string::npos) break;
        at = gap + 2;
    }
    return headings;
}

struct Call {
    std::vector<std::string> arguments;
    // 0 for success, 1 for an error, 2 for a --mod report such as that of LOSSY.MOD. An error
    // outranks a 2: LOSSY.MOD together with NONE.MOD ends with 1.
    int status;
    std::vector<std::string> headings;  // of standard output, see blockHeadings
    std::string err;
};

// Follows faults in the command line itself. Errors about a file end with a plain newline instead,
// so the table also fixes which kind of error a case is.
constexpr const char* USAGE_HINT = "\nTry 'kvinfo --help'.\n";
constexpr const char* SONG_SUMMARY = "SONG.KV: valid KV file, 1168 bytes";
constexpr const char* SONG_REPORT = "SONG.MOD: MOD module, 3168 bytes, converts to a KV file of 1168 bytes";
// 2108 is the 1084-byte MOD header and one pattern of 1024 bytes. The 548 are 7 for the file
// header, 10 for a one-entry order chunk, 13 + 511 + 6 for a pattern with 511 empty slots and one
// event, and 1 for the end marker.
constexpr const char* LOSSY_REPORT = "LOSSY.MOD: MOD module, 2108 bytes, converts to a KV file of 548 bytes";

TEST(KvinfoCommandLine, FormsFilesAndStatuses) {
    const std::string hint = USAGE_HINT;
    const Call calls[] = {
        {{}, 1, {}, "kvinfo: no file given" + hint},
        {{"--pattern"}, 1, {}, "kvinfo: option '--pattern' needs a value" + hint},
        {{"--pattern", "x", "SONG.KV"}, 1, {}, "kvinfo: --pattern needs a pattern number 0..255, not x" + hint},
        {{"--pattern=256", "SONG.KV"}, 1, {}, "kvinfo: --pattern needs a pattern number 0..255, not 256" + hint},
        {{"--pattern=", "SONG.KV"}, 1, {}, "kvinfo: --pattern needs a pattern number 0..255, not " + hint},
        {{"--frob", "SONG.KV"}, 1, {}, "kvinfo: unknown option '--frob'" + hint},
        {{"-x", "SONG.KV"}, 1, {}, "kvinfo: unknown option '-x'" + hint},
        {{"--dump=1", "SONG.KV"}, 1, {}, "kvinfo: option '--dump' takes no value" + hint},
        {{"--pattern=0001", "SONG.KV"}, 0, {"SONG.KV pattern 1: 517 bytes of rows"}, ""},
        {{"SONG.KV", "-h"},
         0,
         {"usage: kvinfo [--json] FILE.KV...          check KV files and summarise them",
          "      --json        one JSON document for all files, with the summary or --mod"},
         ""},
        {{"--mod", "--dump", "SONG.KV"}, 1, {}, "kvinfo: only one of --pattern, --dump and --mod" + hint},
        {{"--json", "--dump", "SONG.KV"}, 1, {}, "kvinfo: --json goes with the summary and --mod, not with --dump" + hint},
        {{"NONE.KV"}, 1, {}, "kvinfo: NONE.KV: no such file\n"},
        // A name cannot move the cursor or clear the screen: control bytes are quoted.
        {{"a\x1b[2Jb.kv"}, 1, {}, "kvinfo: 'a'$'\\033''[2Jb.kv': no such file\n"},
        {{"--mod", "NONE.MOD"}, 1, {}, "kvinfo: NONE.MOD: no such file\n"},
        {{"."}, 1, {}, "kvinfo: .: is a folder\n"},
        {{"--pattern", "1", "SONG.KV"}, 0, {"SONG.KV pattern 1: 517 bytes of rows"}, ""},
        {{"--pattern=1", "SONG.KV"}, 0, {"SONG.KV pattern 1: 517 bytes of rows"}, ""},
        {{"SONG.KV", "--pattern", "1"}, 0, {"SONG.KV pattern 1: 517 bytes of rows"}, ""},
        {{"--", "--pattern"}, 1, {}, "kvinfo: --pattern: no such file\n"},
        {{"--", "SONG.KV"}, 0, {SONG_SUMMARY}, ""},
        {{"SONG.KV", "SONG.KV"}, 0, {SONG_SUMMARY, SONG_SUMMARY}, ""},
        {{"--pattern=0", "SONG.KV", "SONG.KV"}, 0, {"SONG.KV pattern 0: 537 bytes of rows", "SONG.KV pattern 0: 537 bytes of rows"}, ""},
        {{"--dump", "SONG.KV", "SONG.KV"}, 0, {"==> SONG.KV <==", "==> SONG.KV <=="}, ""},
        {{"NONE.KV", "SONG.KV"}, 1, {SONG_SUMMARY}, "kvinfo: NONE.KV: no such file\n"},
        {{"SONG.KV", "SONG.MOD"}, 1, {SONG_SUMMARY},
         "kvinfo: SONG.MOD: is a MOD module; kvinfo --mod SONG.MOD shows what its conversion changes\n"},
        {{"--mod", "SONG.KV"}, 1, {}, "kvinfo: SONG.KV: is a KV file; kvinfo SONG.KV shows what it holds\n"},
        {{"--mod", "SONG.MOD"}, 0, {SONG_REPORT}, ""},
        {{"--mod", "SONG.MOD", "LOSSY.MOD"}, 2, {SONG_REPORT, LOSSY_REPORT}, ""},
        {{"--mod", "LOSSY.MOD", "SONG.MOD"}, 2, {LOSSY_REPORT, SONG_REPORT}, ""},
        {{"--mod", "LOSSY.MOD", "NONE.MOD"}, 1, {LOSSY_REPORT}, "kvinfo: NONE.MOD: no such file\n"},
    };
    TempFolder folder;
    // Leaves SONG.MOD and SONG.KV in the folder, the names that the table relies on; the returned
    // bytes are not needed here.
    convertWithKavrin(folder, smallSong());
    ModBuilder lossy;
    // One note with a MOD vibrato (effect 4) makes the module whose report ends with status 2 in
    // the table.
    lossy.orders({0}).cell(0, 0, 1, {.period = 428, .effect = 0x4, .param = 0x44});
    folder.write("LOSSY.MOD", lossy.build());
    for (const Call& call : calls) {
        std::string line;
        for (const std::string& argument : call.arguments) line += " " + argument;
        SCOPED_TRACE("kvinfo" + line);
        RunResult result = runKvinfo(folder, call.arguments);
        EXPECT_EQ(result.status, call.status);
        EXPECT_EQ(blockHeadings(result.out), call.headings) << result.out;
        EXPECT_EQ(result.err, call.err);
    }
}

// A name cannot move the cursor on standard output either; a tab is shown as it stands.
TEST(KvinfoCommandLine, HeadingsQuoteControlBytesInNames) {
    TempFolder folder;
    std::vector<std::uint8_t> kv = convertWithKavrin(folder, smallSong());
    folder.write("c\x1b[2Jd.kv", kv);
    folder.write("tab\there.kv", kv);
    RunResult run = runKvinfo(folder, {"c\x1b[2Jd.kv", "--dump", "tab\there.kv"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The quoted form spells the escape byte in octal, as 033, so the raw byte must not occur
    // anywhere in the dump.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("==> 'c'$'\\033''[2Jd.kv' <==\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("==> tab\there.kv <==\n"), std::string::npos) << run.out;
    run = runKvinfo(folder, {"c\x1b[2Jd.kv"});
    EXPECT_EQ(run.out.rfind("'c'$'\\033''[2Jd.kv': valid KV file", 0), 0u) << run.out;
}

// kvinfo --dump x.kv | head: the reader has gone, and kvinfo ends as a closed pipe ends a
// program, without a word (141 in the shell).
TEST(KvinfoCommandLine, ClosedPipeEndsTheProgramAsSigpipeDoes) {
    TempFolder folder;
    convertWithKavrin(folder, smallSong());
    RunResult run = runProgram(folder.path(), KVINFO_BINARY, {"--dump", "SONG.KV"}, "", Streams{.out = Stream::ReaderGone});
    // Death by a signal is expected in the shell's form, 128 plus the signal number. An ordinary
    // exit with status 1 and a message about the failed write would not pass.
    EXPECT_EQ(run.status, 128 + SIGPIPE);
    EXPECT_EQ(run.err, "");
}

}  // namespace
