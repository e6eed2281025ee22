// The long options: --help, --version, --force, --quiet, --each and "--", as a user or a
// build script runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "core/convert_module.h"
#include "converter/command_line.h"
#include "kvinfo/command_line.h"
#include "kvplay/command_line.h"
#include "kvread/kv_reader.h"
#include "modbuild/mod_builder.h"
#include "tests/e2e/program_run.h"

namespace {

using Listing = std::vector<std::string>;

const std::string CONVERTED = "Converting TUNE.MOD to TUNE.KV\n 100 % complete\n";
const std::string OLD_TARGET = "an earlier conversion\n";

std::vector<std::uint8_t> notAModule() {
    ModBuilder mod;
    mod.tag("XXXX");
    return mod.build();
}

// A module with a vibrato in one cell: something for the notes after a conversion.
std::vector<std::uint8_t> moduleWithVibrato() {
    ModBuilder mod;
    mod.orders({0}).patterns(1);
    mod.cell(0, 0, 1, cellOf(428, 0, 4, 0x21));
    return mod.build();
}

TEST(Options, HelpShowsTheUsageTextAndEveryOptionWithin80Columns) {
    TempFolder folder;
    RunResult run = runKavrin(folder.path(), {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.out.rfind(USAGE, 0), 0u) << "the usage text first, no banner: " << run.out;
    // Every option of the table with its short name, if any, then "--".
    std::vector<std::string> entries = {"    -- "};
    for (const OptionSpec<Options>& row : kavrinOptions()) {
        const OptionSpelling& option = row.spelling;
        std::string shortName = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "    ";
        entries.push_back(shortName + "--" + std::string(option.longName) + " ");
    }
    ASSERT_EQ(entries.size(), 9u);
    for (const std::string& entry : entries) {
        EXPECT_NE(run.out.find("\n  " + entry), std::string::npos) << entry;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(folder.listing(), Listing{});
    // --help wins over everything after it, names included.
    EXPECT_EQ(runKavrin(folder.path(), {"--force", "--help", "tune"}).out, run.out);
}

// Each program's options, as its table, its --help and its manual page name them:
// "--force" and "-f" alike.
using OptionNames = std::set<std::string>;

OptionNames namesInTable(const std::vector<OptionSpelling>& table) {
    OptionNames names;
    std::set<int> ids;
    for (const OptionSpelling& option : table) {
        EXPECT_TRUE(ids.insert(option.id).second) << "two rows with id " << option.id << ": --" << option.longName;
        EXPECT_TRUE(names.insert("--" + std::string(option.longName)).second) << option.longName;
        if (option.shortName != 0) {
            EXPECT_TRUE(names.insert(std::string("-") + option.shortName).second) << option.shortName;
        }
    }
    return names;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The entries of the option list: "  -f, --force  ..." and "      --each  ...".
OptionNames namesInHelp(const std::string& help) {
    OptionNames names;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        bool withShort = line.size() > 6 && line.starts_with("  -") && isLetter(line[3]) && line.substr(4, 2) == ", ";
        if (!withShort && !line.starts_with("      ")) continue;
        if (line.substr(6, 2) != "--" || line.size() < 9 || !isLetter(line[8])) continue;
        if (withShort) names.insert(line.substr(2, 2));
        std::size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", 8);
        names.insert(line.substr(6, end - 6));
    }
    return names;
}

// The options the page's SYNOPSIS names and those its tagged paragraphs (.TP) describe,
// as roff writes them: "\-\-fail\-on", "\-o".
OptionNames namesInManPage(const std::string& program) {
    std::ifstream in(std::filesystem::path(MAN_PAGE_DIR) / (program + ".1"));
    std::string text;
    bool inSynopsis = false, afterTp = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".SH")) inSynopsis = line == ".SH SYNOPSIS";
        if (inSynopsis || afterTp) text += line + "\n";
        afterTp = line == ".TP";
    }
    const std::string dash = "\\-";
    auto letterAt = [&](std::size_t at) { return at < text.size() && isLetter(text[at]); };
    OptionNames names;
    for (std::size_t at = text.find(dash); at != std::string::npos; at = text.find(dash, at)) {
        if (text.compare(at, 4, dash + dash) == 0 && letterAt(at + 4)) {
            std::string name = "--";
            at += 4;
            while (letterAt(at) || (text.compare(at, 2, dash) == 0 && letterAt(at + 2))) {
                if (text[at] == '\\') ++at;  // "\-" is a hyphen inside the name
                name += text[at++];
            }
            names.insert(name);
        } else if (letterAt(at + 2) && !letterAt(at + 3)) {
            names.insert("-" + text.substr(at + 2, 1));
            at += 3;
        } else {
            at += dash.size();
        }
    }
    return names;
}

TEST(Options, TableHelpAndManPageNameTheSameOptions) {
    struct Program {
        std::string name;
        std::string binary;
        std::vector<OptionSpelling> table;
    };
    const Program programs[] = {
        {"kavrin", KAVRIN_BINARY, spellingsOf(kavrinOptions())},
        {"kvinfo", KVINFO_BINARY, spellingsOf(kvinfoOptions())},
        {"kvplay", KVPLAY_BINARY, spellingsOf(kvplayOptions())},
    };
    TempFolder folder;
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        OptionNames table = namesInTable(program.table);
        EXPECT_TRUE(table.contains("--help") && table.contains("--version"));
        RunResult help = runProgram(folder.path(), program.binary, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(namesInHelp(help.out), table) << help.out;
        EXPECT_EQ(namesInManPage(program.name), table);
    }
}

// What each program reads from an option's value, or the fault it says, as one line:
// "positions 3-5", "mode 1 pattern 7 fail-on 0", "output x.wav ms 2500 rate 8000 start 3:16".
std::string kavrinReads(std::vector<std::string> words) {
    CommandLine line = parseCommandLine(words);
    if (!line.fault.empty()) return line.fault;
    if (!line.options.positions) return "whole song";
    return "positions " + std::to_string(line.options.positions->first) + "-" +
           std::to_string(line.options.positions->last);
}

std::vector<char*> argumentsOf(std::vector<std::string>& words) {
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    return arguments;
}

std::string kvinfoReads(std::vector<std::string> words) {
    std::vector<char*> arguments = argumentsOf(words);
    Request request;
    if (std::optional<std::string> fault = parseCommandLine(arguments, request)) return *fault;
    return "mode " + std::to_string(static_cast<int>(request.mode)) + " pattern " + std::to_string(request.pattern) +
           " fail-on " + std::to_string(static_cast<int>(request.failOn));
}

std::string kvplayReads(std::vector<std::string> words) {
    words.insert(words.begin(), "kvplay");
    std::vector<char*> arguments = argumentsOf(words);
    PlayRequest request;
    if (std::optional<std::string> fault =
            parseCommandLine(static_cast<int>(arguments.size()), arguments.data(), request)) {
        return *fault;
    }
    return "output " + request.output + " ms " + std::to_string(request.milliseconds) + " rate " +
           std::to_string(request.rate) + " start " + std::to_string(request.start.position) + ":" +
           std::to_string(request.start.row) + " (" + request.startText + ")";
}

struct ValueCase {
    std::string (*reads)(std::vector<std::string>);
    std::vector<std::string> words;
    std::string expected;
};

// Every form of value the three tables use, at its bounds and just past them, in the
// program's own words: the reader checks the value by its row, the program takes what it read.
TEST(Options, ValuesAreReadByTheFormTheirRowGives) {
    const std::string notASlice = "' is not FIRST-LAST, two song positions from 0 to 127 with FIRST not after LAST";
    const std::string notAPattern = "--pattern needs a pattern number 0..255, not ";
    const std::string notARate = "--rate needs a rate of 8000 to 192000 Hz, not ";
    const std::string notSeconds = "--seconds needs a number of seconds up to 86400 such as 30 or 2.5, not ";
    const std::string notAStart =
        "--start needs a song position, or a position and a row 0 to 63, such as 3 or 3:16, not ";
    const std::string untouched = " ms -1 rate 44100 start 0:0 ()";
    const ValueCase cases[] = {
        // A range A-B: two numbers within the bounds, A not after B; the last one given counts.
        {kavrinReads, {"--positions", "0-127", "t"}, "positions 0-127"},
        {kavrinReads, {"--positions=007-7", "t"}, "positions 7-7"},
        {kavrinReads, {"--positions", "3-5", "--positions", "1-2", "t"}, "positions 1-2"},
        {kavrinReads, {"--positions", "5-4", "t"}, "--positions: '5-4" + notASlice},
        {kavrinReads, {"--positions", "1-128", "t"}, "--positions: '1-128" + notASlice},
        {kavrinReads, {"--positions", "-", "t"}, "--positions: '-" + notASlice},
        {kavrinReads, {"--positions=", "t"}, "--positions: '" + notASlice},
        // A control byte in the value reaches the terminal quoted, never as it stands.
        {kavrinReads, {"--positions", "1\n2", "t"}, "--positions: '1'$'\\n''2" + notASlice},
        // A number within the bounds, leading zeros allowed.
        {kvinfoReads, {"--pattern", "0", "a"}, "mode 1 pattern 0 fail-on 1"},
        {kvinfoReads, {"--pattern=00255", "a"}, "mode 1 pattern 255 fail-on 1"},
        {kvinfoReads, {"--pattern", "3", "--pattern", "4", "a"}, "mode 1 pattern 4 fail-on 1"},
        {kvinfoReads, {"--pattern", "-1", "a"}, notAPattern + "-1"},
        {kvinfoReads, {"--pattern", "+1", "a"}, notAPattern + "+1"},
        {kvinfoReads, {"--pattern", "\x1b[2J", "a"}, notAPattern + "''$'\\033''[2J'"},
        {kvplayReads, {"a.kv", "--rate", "8000"}, "output a.wav ms -1 rate 8000 start 0:0 ()"},
        {kvplayReads, {"a.kv", "--rate", "7999"}, notARate + "7999"},
        // A choice: one of the words of the value's name, in its case.
        {kvinfoReads, {"--mod", "--fail-on", "heard", "a"}, "mode 3 pattern 0 fail-on 0"},
        {kvinfoReads, {"--mod", "--fail-on=none", "a"}, "mode 3 pattern 0 fail-on 2"},
        {kvinfoReads, {"--mod", "--fail-on", "Heard", "a"}, "--fail-on takes heard, any or none, not Heard"},
        {kvinfoReads, {"--mod", "--fail-on", "heard|any", "a"}, "--fail-on takes heard, any or none, not heard|any"},
        {kvinfoReads, {"--mod", "--fail-on=", "a"}, "--fail-on takes heard, any or none, not "},
        // Options of one group exclude each other, before their values are read.
        {kvinfoReads, {"--mod", "--pattern", "x", "a"}, "only one of --pattern, --dump and --mod"},
        {kvinfoReads, {"--pattern", "x", "--mod", "a"}, notAPattern + "x"},
        {kvinfoReads, {"--dump", "--dump", "a"}, "mode 2 pattern 0 fail-on 1"},
        // Thousandths: a plain decimal up to the bound, exactly.
        {kvplayReads, {"a.kv", "--seconds", "0"}, "output a.wav ms 0 rate 44100 start 0:0 ()"},
        {kvplayReads, {"a.kv", "--seconds", "0.0015"}, "output a.wav ms 1 rate 44100 start 0:0 ()"},
        {kvplayReads, {"a.kv", "--seconds=86400.000"}, "output a.wav ms 86400000 rate 44100 start 0:0 ()"},
        {kvplayReads, {"a.kv", "--seconds", "86400.001"}, notSeconds + "86400.001"},
        {kvplayReads, {"a.kv", "--seconds", "1.5s"}, notSeconds + "1.5s"},
        {kvplayReads, {"a.kv", "--seconds", ""}, notSeconds},
        // A number and an optional row after ":".
        {kvplayReads, {"a.kv", "--start", "127:63"}, "output a.wav ms -1 rate 44100 start 127:63 (127:63)"},
        {kvplayReads, {"a.kv", "--start=03"}, "output a.wav ms -1 rate 44100 start 3:0 (03)"},
        {kvplayReads, {"a.kv", "--start", "128"}, notAStart + "128"},
        {kvplayReads, {"a.kv", "--start", "3:64"}, notAStart + "3:64"},
        {kvplayReads, {"a.kv", "--start", "3:"}, notAStart + "3:"},
        {kvplayReads, {"a.kv", "--start", ":3"}, notAStart + ":3"},
        // Text: any word but the empty one, named as it was given; this one only once.
        {kvplayReads, {"a.kv", "-o", "-"}, "output -" + untouched},
        {kvplayReads, {"a.kv", "-o", ""}, "-o needs a file name"},
        {kvplayReads, {"a.kv", "--output="}, "--output needs a file name"},
        {kvplayReads, {"a.kv", "-o", "x.wav", "--output", "y.wav"}, "only one output file"},
        {kvplayReads, {"a.kv", "-o", "x.wav", "-o", ""}, "only one output file"},
        // A value fault waits for the spelling of every word: an unknown option is said first.
        {kvplayReads, {"a.kv", "--rate", "1", "--bogus"}, "unknown option '--bogus'"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(c.reads(c.words), c.expected);
    }
}

TEST(Options, VersionNamesTheProgramAndItsVersion) {
    TempFolder folder;
    RunResult run = runKavrin(folder.path(), {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "kavrin " KAVRIN_VERSION "\n") << "the version alone, no banner";
    EXPECT_EQ(runKavrin(folder.path(), {"-q", "-V"}).out, run.out);
    EXPECT_EQ(runKavrin(folder.path(), {"tune", "-V"}).out, run.out);
}

// A bare "kavrin" answers with the usage text; options with no module to act on are a
// mistake (a make rule whose variable came out empty) and fail.
TEST(Options, OptionsWithoutAModuleAreAnErrorButABareRunShowsTheUsage) {
    TempFolder folder;
    RunResult bare = runKavrin(folder.path(), {});
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.out, BANNER + USAGE);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q"}, {"--strict"}, {"--force", "  "}, {"--positions=0-1"}, {"-f", "--"}}) {
        SCOPED_TRACE(args[0]);
        RunResult run = runKavrin(folder.path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "") << "no banner for a run that stops here";
        EXPECT_EQ(run.err, "kavrin: no module named\nTry 'kavrin --help'.\n");
    }
    EXPECT_EQ(folder.listing(), Listing{});
}

TEST(Options, UnknownOptionOrEachWithoutFilesIsAnError) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus", "tune"}, "kavrin: unknown option '--bogus'\n"},
        {{"--Force", "tune"}, "kavrin: unknown option '--Force'\n"},
        {{"tune", "-x"}, "kavrin: unknown option '-x'\n"},
        {{"-fx", "tune"}, "kavrin: unknown option '-x'\n"},
        {{"--force=yes", "tune"}, "kavrin: option '--force' takes no value\n"},
        {{"--each"}, "kavrin: --each: no FILE to convert\n"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args[0]);
        TempFolder folder;
        folder.write("tune.mod", smallModule());
        RunResult run = runKavrin(folder.path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message + "Try 'kavrin --help'.\n");
        EXPECT_EQ(run.out, "") << "said before any banner";
        EXPECT_EQ(folder.listing(), Listing{"tune.mod"});
    }
}

// For make rules: `kavrin --force $< $@` replaces without a question, but never a module.
TEST(Options, ForceReplacesWithoutAskingButKeepsEveryGuard) {
    TempFolder folder;
    folder.write("tune.mod", smallModule());
    folder.write("tune.kv", OLD_TARGET);
    RunResult run = runKavrin(folder.path(), {"--force", "tune"});  // no input at all
    EXPECT_EQ(run.out, BANNER + CONVERTED);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.read("tune.kv").substr(0, 4), "Mus1");

    folder.write("other.mod", smallModule());
    run = runKavrin(folder.path(), {"--force", "tune.mod", "other.mod"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "kavrin: other.mod: is a MOD module, not replaced by KV data");
    EXPECT_EQ(folder.readBytes("other.mod"), smallModule());
}

TEST(Options, QuietPrintsNothingButErrors) {
    TempFolder folder;
    folder.write("tune.mod", moduleWithVibrato());
    RunResult run = runKavrin(folder.path(), {"--quiet", "tune"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "") << "no notes on the module either";
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.read("tune.kv").substr(0, 4), "Mus1");

    run = runKavrin(folder.path(), {"--quiet", "nosuch"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "File not found.\nkavrin: nosuch.mod: no such file\n");
    EXPECT_EQ(run.status, 1);

    // The question is still asked: it is not chatter.
    run = runKavrin(folder.path(), {"--quiet", "tune"}, "n\n");
    EXPECT_EQ(run.out, QUESTION + "\n");
    EXPECT_EQ(run.status, 0);
}

// `kavrin --each *.mod`: every file to its own target, one line for each conversion and each
// failure named, then a count.
TEST(Options, EachConvertsEveryFileAndCountsWhatFailed) {
    TempFolder folder;
    folder.write("a.mod", smallModule());
    folder.write("b.mod", notAModule());
    folder.write("c.mod", smallModule());
    folder.write("c.kv", OLD_TARGET);
    folder.makeFolder("sub");
    folder.write("sub/d.mod", smallModule());
    RunResult run = runKavrin(folder.path(), {"--each", "a.mod", "b.mod", "c.mod", "sub/d.mod", "e.mod"}, "n\n");
    // The question names no file: its file's line comes first.
    EXPECT_EQ(run.out, BANNER + "Converting A.MOD to A.KV\n" + "Converting C.MOD to C.KV\n" + QUESTION + "\n" +
                           "Converting SUB/D.MOD to SUB/D.KV\n" +
                           "2 converted, 2 failed, 1 not replaced\n");
    EXPECT_EQ(run.err,
              "File not a reconizeable MOD file\n"
              "kavrin: b.mod: the tag at byte 1080 is \"XXXX\", of no known kind of module\n"
              "File not found.\n"
              "kavrin: e.mod: no such file\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.listing(), (Listing{"a.kv", "a.mod", "b.mod", "c.kv", "c.mod", "sub", "sub/d.kv", "sub/d.mod"}));
    EXPECT_EQ(folder.read("c.kv"), OLD_TARGET);

    run = runKavrin(folder.path(), {"--each", "--force", "--quiet", "a.mod", "c.mod"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.read("c.kv").substr(0, 4), "Mus1");
}

// After a finished conversion, what the module holds that the KV file cannot carry goes
// to standard error, one line per kind; the log on standard output stays as it was.
TEST(Options, NotesOnTheModuleFollowAFinishedConversion) {
    // Effects the engine does not play, and bytes after the last sample.
    ModBuilder effects;
    effects.orders({0}).patterns(1);
    effects.cell(0, 0, 1, cellOf(428, 0, 4, 0x21));
    effects.cell(0, 1, 2, cellOf(428, 0, 7, 0x21));
    effects.cell(0, 2, 2, cellOf(428, 0, 7, 0x22));
    effects.trailing(std::vector<std::uint8_t>(100, 0));
    // A file that ends 500 bytes into its sample: no pattern fits, so the song's
    // patterns are all missing too.
    ModBuilder cut;
    cut.orders({0, 3}).patterns(1);
    ModSample sample;
    sample.lengthWords = 1000;
    sample.data = std::vector<std::uint8_t>(2000, 1);
    cut.sample(1, sample);
    std::vector<std::uint8_t> cutImage = cut.build();
    cutImage.resize(1084 + 1500);

    TempFolder folder;
    folder.write("my tune.mod", effects.build());
    folder.write("cut.mod", cutImage);
    RunResult run = runKavrin(folder.path(), {"my tune"});
    EXPECT_EQ(run.out, BANNER + "Converting MY TUNE.MOD to MY TUNE.KV\n 100 % complete\n");
    EXPECT_EQ(run.err,
              "kavrin: my tune.mod: 100 bytes are left over after the last sample\n"
              "kavrin: my tune.mod: 3 cells have effects the KV engine does not play (1 vibrato (4), 2 tremolo (7)); "
              "played differently: 3 notes not restarted; "
              "kvinfo --mod 'my tune.mod' shows where\n");
    EXPECT_EQ(run.status, 0);
    // On a terminal (80 columns) the long line is broken to fit it.
    run = runKavrinOnTerminal(folder.path(), {"--force", "my tune"});
    EXPECT_NE(run.out.find("kavrin: my tune.mod: 3 cells have effects the KV engine does not play (1\n"
                           "  vibrato (4), 2 tremolo (7)); played differently: 3 notes not restarted;\n"
                           "  kvinfo --mod 'my tune.mod' shows where\n"),
              std::string::npos)
        << run.out;

    run = runKavrin(folder.path(), {"cut"});
    EXPECT_EQ(run.out, BANNER + "Converting CUT.MOD to CUT.KV\n 100 % complete\n");
    EXPECT_EQ(run.err,
              "kavrin: cut.mod: the order list names 2 patterns the file does not hold: 0, 3\n"
              "kavrin: cut.mod: 500 bytes of sample data missing at the end of the file, converted as silence\n");
    EXPECT_EQ(run.status, 0);
}

}  // namespace

namespace {

// Five positions of three patterns; a slice keeps its positions and writes only the
// patterns they name, numbered from 0 in file order, each byte for byte as the whole
// conversion writes it; the samples follow as always.
TEST(Options, PositionsWritesOnlyThatSliceOfTheOrderList) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 8, .volume = 64});
    mod.orders({2, 0, 1, 1, 2});
    for (int p = 0; p < 3; ++p) mod.cell(p, 0, 1, cellOf(428 - p, 1, 0, 0));
    TempFolder folder;
    folder.write("tune.mod", mod.build());
    ASSERT_EQ(runKavrin(folder.path(), {"-q", "tune.mod", "whole.kv"}).status, 0);
    std::vector<std::uint8_t> wholeBytes = folder.readBytes("whole.kv");
    KvFile whole = std::get<KvFile>(readKvFile(wholeBytes));
    struct Case {
        const char* slice;
        std::vector<std::uint8_t> entries;
        std::vector<int> patterns;  // of the whole song, in the order written
    };
    const Case cases[] = {{"0-4", {2, 0, 1, 1, 2}, {0, 1, 2}},
                          {"1-3", {0, 1, 1}, {0, 1}},
                          {"4-4", {0}, {2}},
                          {"00-1", {1, 0}, {0, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slice);
        std::filesystem::remove(folder / "part.kv");
        RunResult run = runKavrin(folder.path(), {"-q", "--positions", c.slice, "tune.mod", "part.kv"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::uint8_t> partBytes = folder.readBytes("part.kv");
        KvFile part = std::get<KvFile>(readKvFile(partBytes));
        EXPECT_EQ(part.orders, c.entries);
        ASSERT_EQ(part.patterns.size(), c.patterns.size());
        for (std::size_t k = 0; k < c.patterns.size(); ++k) {
            EXPECT_EQ(part.patterns[k].number, static_cast<int>(k));
            const KvPatternChunk& from = whole.patterns[static_cast<std::size_t>(c.patterns[k])];
            EXPECT_TRUE(std::equal(part.patterns[k].payload.begin(), part.patterns[k].payload.end(),
                                   from.payload.begin(), from.payload.end()))
                << "pattern " << k << " as the whole song's " << c.patterns[k];
        }
        ASSERT_EQ(part.samples.size(), whole.samples.size());
        EXPECT_TRUE(std::equal(part.samples[0].data.begin(), part.samples[0].data.end(),
                               whole.samples[0].data.begin(), whole.samples[0].data.end()));
    }

    // A position naming a pattern the file lacks still names none: its number moves down
    // by the patterns left out, past those written.
    ModBuilder damaged;
    damaged.orders({2, 0, 9});
    for (int p = 0; p < 3; ++p) damaged.cell(p, 0, 1, cellOf(428 - p, 0, 0, 0));
    folder.write("damaged.mod", damaged.build());
    std::filesystem::remove(folder / "part.kv");
    ASSERT_EQ(runKavrin(folder.path(), {"-q", "--positions", "1-2", "damaged.mod", "part.kv"}).status, 0);
    std::vector<std::uint8_t> damagedBytes = folder.readBytes("part.kv");
    KvFile damagedPart = std::get<KvFile>(readKvFile(damagedBytes));
    EXPECT_EQ(damagedPart.orders, (std::vector<std::uint8_t>{0, 7}));
    EXPECT_EQ(damagedPart.patterns.size(), 1u);

    // Positions the song lacks: nothing is written; a value that is no slice: the usage.
    RunResult beyond = runKavrin(folder.path(), {"-q", "--positions=3-5", "tune.mod", "none.kv"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err, "kavrin: tune.mod: --positions 3-5: the song's positions are 0 to 4\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "none.kv"));
    for (const char* wrong : {"3", "4-2", "-3", "1-128", "a-b", "1-2-3"}) {
        RunResult run = runKavrin(folder.path(), {"--positions", wrong, "tune.mod", "none.kv"});
        EXPECT_EQ(run.status, 1) << wrong;
        EXPECT_EQ(run.err, "kavrin: --positions: '" + std::string(wrong) +
                               "' is not FIRST-LAST, two song positions from 0 to 127 with FIRST not after LAST\n"
                               "Try 'kavrin --help'.\n")
            << wrong;
        EXPECT_FALSE(std::filesystem::exists(folder / "none.kv"));
    }
}

// --adapt writes the adapted conversion, of the plain one's length, and its note line
// names only what still differs.
TEST(Options, AdaptWritesTheAdaptedConversionAndNamesOnlyWhatRemains) {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 100, .volume = 64, .finetune = 4});
    mod.orders({0});
    mod.cell(0, 0, 1, cellOf(428, 1, 0xF, 3));
    mod.cell(0, 1, 1, cellOf(0, 0, 1, 4));
    mod.cell(0, 2, 2, cellOf(428, 1, 4, 0x44));
    TempFolder folder;
    std::vector<std::uint8_t> module = mod.build();
    folder.write("tune.mod", module);
    RunResult plain = runKavrin(folder.path(), {"tune.mod", "plain.kv"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    RunResult adapted = runKavrin(folder.path(), {"--adapt", "tune.mod", "adapted.kv"});
    ASSERT_EQ(adapted.status, 0) << adapted.err;
    std::vector<std::uint8_t> plainKv = folder.readBytes("plain.kv");
    std::vector<std::uint8_t> adaptedKv = folder.readBytes("adapted.kv");
    EXPECT_EQ(plainKv, convertInMemory(module).kv);
    EXPECT_EQ(adaptedKv, convertInMemory(module, ConvertOptions{true}).kv);
    EXPECT_EQ(plainKv.size(), adaptedKv.size());
    EXPECT_NE(plainKv, adaptedKv);
    for (const char* kind : {"finetuned note", "pitch slide"}) {
        EXPECT_NE(plain.err.find(kind), std::string::npos) << plain.err;
        EXPECT_EQ(adapted.err.find(kind), std::string::npos) << adapted.err;
    }
    EXPECT_NE(adapted.err.find("vibrato"), std::string::npos) << adapted.err;
}

}  // namespace
