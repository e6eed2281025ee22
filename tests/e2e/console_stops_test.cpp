// Every way a run can end before or after a conversion: what the console shows, the exit
// status, and what is left on disk.
#include <gtest/gtest.h>

#include "modbuild/mod_builder.h"
#include "tests/e2e/program_run.h"

namespace {

const std::string USAGE =
    "Correct syntax: \n"
    "KAVRIN sourcename<.ext> <targetname.ext>\n"
    "If no target name is entered, KV extension is put on source name, if no\n"
    "extension is on the source name, it assumes an extension of MOD.\n";

using Listing = std::vector<std::string>;

TEST(ConsoleStops, NoNamesPrintsUsageAndTouchesNothing) {
    const std::vector<std::vector<std::string>> argumentLists = {{}, {"   "}, {" ", " "}};
    for (const std::vector<std::string>& args : argumentLists) {
        SCOPED_TRACE(std::to_string(args.size()) + " arguments");
        TempFolder folder;
        RunResult run = runKavrin(folder.path(), args);
        EXPECT_EQ(run.out, BANNER + USAGE);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(folder.listing(), Listing{});
    }
}

TEST(ConsoleStops, MissingSourceIsNotFoundAndNothingIsCreated) {
    TempFolder folder;
    RunResult run = runKavrin(folder.path(), {"tune"});
    EXPECT_EQ(run.out, BANNER + "File not found.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.listing(), Listing{});
}

TEST(ConsoleStops, EmptySourceIsNotFoundAndStaysEmpty) {
    TempFolder folder;
    folder.write("tune.mod", "");
    RunResult run = runKavrin(folder.path(), {"tune"});
    EXPECT_EQ(run.out, BANNER + "File not found.\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.listing(), Listing{"tune.mod"});
    EXPECT_EQ(folder.read("tune.mod"), "");
}

std::vector<std::uint8_t> withTag(const std::string& tag) {
    ModBuilder mod;
    mod.orders({0}).patterns(1).tag(tag);
    return mod.build();
}

TEST(ConsoleStops, UnknownTagIsRefusedBeforeTheTargetIsCreated) {
    std::vector<std::uint8_t> cutShort = withTag("M.K.");
    cutShort.resize(1083);  // ends in "M.K": the missing fourth byte counts as 0
    const std::pair<const char*, std::vector<std::uint8_t>> sources[] = {
        {"lower-case m.k.", withTag("m.k.")},
        {"lower-case flt4", withTag("flt4")},
        {"M.K. cut to 1083 bytes", cutShort},
        {"M.K followed by a zero byte", withTag(std::string("M.K\0", 4))},
        {"FLT8", withTag("FLT8")},
        {"blanks", withTag("    ")},
        {"one byte", {'M'}},
    };
    for (const auto& [what, image] : sources) {
        SCOPED_TRACE(what);
        TempFolder folder;
        folder.write("tune.mod", image);
        RunResult run = runKavrin(folder.path(), {"tune"});
        EXPECT_EQ(run.out, BANNER + NOT_A_MOD_LINE);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(folder.listing(), Listing{"tune.mod"});
        EXPECT_EQ(folder.read("tune.mod"), std::string(image.begin(), image.end()));
    }
}

TEST(ConsoleStops, FinishedRunOnAPipeShowsOnlyTheFinalProgressLine) {
    for (const char* tag : {"M.K.", "FLT4"}) {
        SCOPED_TRACE(tag);
        TempFolder folder;
        folder.write("tune.mod", withTag(tag));
        RunResult run = runKavrin(folder.path(), {"tune"});
        EXPECT_EQ(run.out, BANNER + "Converting TUNE.MOD to TUNE.KV\n 100 % complete\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(folder.listing(), (Listing{"tune.kv", "tune.mod"}));
        EXPECT_EQ(folder.read("tune.kv").substr(0, 4), "Mus1");
    }
}

TEST(ConsoleStops, EmptyTargetIsReusedWithoutAsking) {
    TempFolder folder;
    folder.write("tune.mod", smallModule());
    folder.write("tune.kv", "");
    RunResult run = runKavrin(folder.path(), {"tune"});  // no input: a question would fail
    EXPECT_EQ(run.out, BANNER + "Converting TUNE.MOD to TUNE.KV\n 100 % complete\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folder.read("tune.kv").substr(0, 4), "Mus1");
}

struct ErrorCase {
    const char* what;
    std::vector<std::string> args;
    std::string message;  // standard error, whole
};

// Failures of the files end at once with a message naming the file, status 1; the
// question is never asked and nothing is converted.
TEST(ConsoleStops, FileFailuresAreReportedByTheTypedName) {
    const ErrorCase cases[] = {
        {"target is a folder", {"tune", "out"}, "kavrin: OUT.KV: Is a directory\n"},
        {"target folder missing", {"tune", "nowhere/out"}, "kavrin: NOWHERE/OUT.KV: No such file or directory\n"},
        {"source is a folder", {"songs"}, "kavrin: SONGS.MOD: Is a directory\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("tune.mod", smallModule());
        folder.makeFolder("out.kv");
        folder.makeFolder("songs.mod");
        RunResult run = runKavrin(folder.path(), c.args, "Y\n");
        EXPECT_EQ(run.out, BANNER);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(folder.listing(), (Listing{"out.kv", "songs.mod", "tune.mod"}));
    }
}

struct StreamCase {
    const char* what;
    Streams streams;
    std::string shown;    // standard output, whole
    std::string message;  // standard error, whole
};

// A standard stream that is closed must not be taken over by the source or the target:
// a source on descriptor 0 would be read as the answer, and a failing console is
// reported, not died of.
TEST(ConsoleStops, ClosedOrBrokenStandardStreamsNeverReachTheFiles) {
    const StreamCase cases[] = {
        {"input closed at the question", {.in = Stream::Closed}, BANNER + QUESTION,
         "kavrin: standard input: input ended before an answer\n"},
        {"output closed", {.out = Stream::Closed}, "", "kavrin: standard output: Bad file descriptor\n"},
        {"output's reader gone", {.out = Stream::ReaderGone}, "", "kavrin: standard output: Broken pipe\n"},
        {"error output closed", {.err = Stream::Closed}, BANNER + QUESTION, ""},
    };
    std::vector<std::uint8_t> module = smallModule();
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("tune.mod", module);
        folder.write("tune.kv", "older\n");
        RunResult run = runKavrin(folder.path(), {"tune"}, "", c.streams);
        EXPECT_EQ(run.out, c.shown);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(folder.listing(), (Listing{"tune.kv", "tune.mod"}));
        EXPECT_EQ(folder.read("tune.mod"), std::string(module.begin(), module.end()));
        EXPECT_EQ(folder.read("tune.kv"), "older\n");
    }
}

}  // namespace
