// Every way a run can stop before or after a conversion: what goes to standard output
// and to standard error, the exit status a script sees, and what is left on disk.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "tests/e2e/program_run.h"

namespace {

using Listing = std::vector<std::string>;

// Stands in tune.kv before a run. It is not empty, because an empty target is replaced without a
// question, and it does not start with "Mus1" as a finished KV file does, so an untouched target
// can be told from a new one.
const std::string OLD_TARGET = "an earlier conversion\n";

// Builds a module with one pattern, played once, so that nothing but the tag decides whether it is
// accepted. The tag is a std::string rather than a C string so that it can carry a zero byte.
std::vector<std::uint8_t> withTag(const std::string& tag) {
    ModBuilder mod;
    mod.orders({0}).patterns(1).tag(tag);
    return mod.build();
}

// The length is counted in words of two bytes: 0x8000 words are 65,536 bytes, one word past the
// 65,534 that the expected message allows. The sample is number 2 so that the message has to name
// the right one.
std::vector<std::uint8_t> overlongSample() {
    ModBuilder mod;
    ModSample sample;
    sample.lengthWords = 0x8000;  // 65,536 bytes, more than a sample chunk holds
    mod.orders({0}).patterns(1).sample(2, sample);
    return mod.build();
}

// One run from start to end. The table fills the fields by position, so a new field belongs at the
// end or every row has to change.
struct StopCase {
    const char* what;
    // Returns void because the ASSERT_ macros used in some setups need that. A failed ASSERT_
    // leaves just the setup, and the run that follows still takes place.
    std::function<void(const TempFolder&)> setup;
    std::vector<std::string> args;
    // What the program can read as its answer. Rows that give "y\n" but expect no question in
    // `out` show that the run was settled before asking; with an empty input, a question ends the
    // run with status 1.
    std::string input;
    std::string out;  // after the banner
    std::string err;
    int status;
    // Compared whole and in order with the folder's listing, so names are sorted, folders are
    // entries too, and a stray extra file fails the case.
    Listing after;
};

// A good module and a filled target, the state in which the program has to ask before it
// overwrites.
void moduleAndOldTarget(const TempFolder& f) {
    f.write("tune.mod", smallModule());
    f.write("tune.kv", OLD_TARGET);
}

TEST(ConsoleStops, EveryStopHasItsStreamsAndStatus) {
    const auto nothing = [](const TempFolder&) {};
    const auto module = [](const TempFolder& f) { f.write("tune.mod", smallModule()); };
    const StopCase cases[] = {
        {"no arguments: usage", nothing, {}, "", USAGE, "", 0, {}},
        {"blanks only: usage", nothing, {"  ", " "}, "", USAGE, "", 0, {}},
        // After "File not found." a line names the file as typed and says why.
        {"missing source", nothing, {"tune"}, "", "", "File not found.\nkavrin: tune.mod: no such file\n", 1, {}},
        {"empty source", [](const TempFolder& f) { f.write("tune.mod", ""); }, {"tune"}, "", "",
         "File not found.\nkavrin: tune.mod: is empty\n", 1, {"tune.mod"}},
        {"only a longer name exists", [](const TempFolder& f) { f.write("tune.mod.bak", smallModule()); },
         {"tune"}, "", "", "File not found.\nkavrin: tune.mod: no such file\n", 1, {"tune.mod.bak"}},
        // The added extension takes its case from the name's last part, not from the folder.
        {"missing source in a folder, upper case", [](const TempFolder& f) { f.makeFolder("mods"); },
         {"mods/TUNE"}, "", "", "File not found.\nkavrin: mods/TUNE.MOD: no such file\n", 1, {"mods"}},
        {"source below a file", [](const TempFolder& f) { f.write("song.mod", smallModule()); },
         {"song.mod/x"}, "", "", "File not found.\nkavrin: song.mod/x.mod: no such file\n", 1, {"song.mod"}},
        {"source is a folder", [](const TempFolder& f) { f.makeFolder("songs.mod"); }, {"songs"}, "", "",
         "File not found.\nkavrin: songs.mod: is a folder\n", 1, {"songs.mod"}},
        {"source is a FIFO", [](const TempFolder& f) { ASSERT_EQ(::mkfifo((f / "tune.mod").c_str(), 0644), 0); },
         {"tune"}, "", "", "File not found.\nkavrin: tune.mod: is not a regular file\n", 1, {"tune.mod"}},
        {"source cannot be read", [](const TempFolder& f) { ASSERT_EQ(::symlink("tune.mod", (f / "tune.mod").c_str()), 0); },
         {"tune"}, "", "", "File not found.\nkavrin: tune.mod: cannot be read: Too many levels of symbolic links\n", 1,
         {"tune.mod"}},
        {"a KV file as the source", [](const TempFolder& f) { f.write("song.kv", convertInMemory(smallModule()).kv); },
         {"song.kv", "out"}, "", "", NOT_A_MOD_LINE + "kavrin: song.kv: is a KV file already\n", 1, {"song.kv"}},
        {"not a MOD file", [](const TempFolder& f) { f.write("tune.mod", withTag("6CHN")); }, {"tune"}, "", "",
         NOT_A_MOD_LINE + "kavrin: tune.mod: the tag at byte 1080 is \"6CHN\", a 6-channel module\n", 1,
         {"tune.mod"}},
        {"module refused before the target", [](const TempFolder& f) {
             // The module is refused although "y" is waiting on the input: no question is
             // expected, and the earlier target has to survive.
             f.write("tune.mod", overlongSample());
             f.write("tune.kv", OLD_TARGET);
         },
         {"tune"}, "y\n", "", "kavrin: tune.mod: sample 2 is longer than 65534 bytes\n", 1,
         {"tune.kv", "tune.mod"}},
        {"overwrite declined", moduleAndOldTarget, {"tune"}, "n\n", QUESTION + "\n", "", 0, {"tune.kv", "tune.mod"}},
        {"input ended at the question", moduleAndOldTarget, {"tune"}, "", QUESTION + "\n",
         "kavrin: standard input: input ended before an answer\n", 1, {"tune.kv", "tune.mod"}},
        {"target is a module", [](const TempFolder& f) {
             // Both files are modules, as when a shell pattern such as *.mod expands to two names.
             // A "y" does not help: the second is refused as a target without a question.
             f.write("a.mod", smallModule());
             f.write("b.mod", smallModule());
         },
         {"a.mod", "b.mod"}, "y\n", "",
         "kavrin: b.mod: is a MOD module, not replaced by KV data\n"
         "kavrin: use --each FILE... to convert each module to its own KV file\n",
         1, {"a.mod", "b.mod"}},
        {"target is a folder", [](const TempFolder& f) {
             // "out" gains its extension first and becomes out.kv, which is a folder here, so the
             // target is tune.kv inside it. That file is new, so the "y" goes unused.
             f.write("tune.mod", smallModule());
             f.makeFolder("out.kv");
         },
         {"tune", "out"}, "y\n", "Converting TUNE.MOD to OUT.KV/TUNE.KV\n 100 % complete\n", "", 0,
         {"out.kv", "out.kv/tune.kv", "tune.mod"}},
        {"target names a folder that is missing", module, {"tune", "out/"}, "", "",
         "kavrin: out/tune.kv: No such file or directory\n", 1, {"tune.mod"}},
        {"target folder missing", module, {"tune", "nowhere/out"}, "", "",
         "kavrin: nowhere/out.kv: No such file or directory\n", 1, {"tune.mod"}},
        {"finished", module, {"tune"}, "", "Converting TUNE.MOD to TUNE.KV\n 100 % complete\n", "", 0,
         {"tune.kv", "tune.mod"}},
        {"empty target reused without a question", [](const TempFolder& f) {
             f.write("tune.mod", smallModule());
             // Nothing is lost by replacing an empty file. The input is empty as well, so a
             // question would show up as status 1 instead of 0.
             f.write("tune.kv", "");
         },
         {"tune"}, "", "Converting TUNE.MOD to TUNE.KV\n 100 % complete\n", "", 0, {"tune.kv", "tune.mod"}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        c.setup(folder);
        RunResult run = runKavrin(folder.path(), c.args, c.input);
        // The banner is expected in all these cases, even when the run fails at once.
        EXPECT_EQ(run.out, BANNER + c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(folder.listing(), c.after);
        // The listing shows names but not contents, so a target damaged by a failed run is caught
        // here. A new failing case that leaves a tune.kv must therefore have put OLD_TARGET in it.
        if (folder.exists("tune.kv") && c.status != 0) {
            EXPECT_EQ(folder.read("tune.kv"), OLD_TARGET);
        }
    }
}

struct TagCase {
    const char* what;
    std::vector<std::uint8_t> image;
    std::string found;  // the line after "File not a reconizeable MOD file"
};

TEST(ConsoleStops, UnknownTagIsRefusedWithWhatWasFoundBeforeTheTargetIsCreated) {
    // The tag fills bytes 1080 to 1083, so a length of 1083 cuts off its last byte. The expected
    // message speaks of the length, while a full-sized file with a zero in that place is reported
    // by its tag.
    std::vector<std::uint8_t> cutShort = withTag("M.K.");
    cutShort.resize(1083);  // ends in "M.K": the missing fourth byte counts as 0
    const std::string noKind = ", of no known kind of module";
    // Tag bytes that are unprintable, and the quote and backslash that would blur the quoted text,
    // are expected as \x and two hex digits: a quote becomes \x22. The zero-byte tag needs its
    // explicit length of 4, or the string would end at "M.K".
    const TagCase cases[] = {
        {"lower-case m.k.", withTag("m.k."), "the tag at byte 1080 is \"m.k.\"" + noKind},
        {"lower-case flt4", withTag("flt4"), "the tag at byte 1080 is \"flt4\"" + noKind},
        {"M.K. cut to 1083 bytes", cutShort,
         "the file is 1083 bytes long, shorter than the 1084-byte header of a MOD file"},
        {"M.K followed by a zero byte", withTag(std::string("M.K\0", 4)),
         "the tag at byte 1080 is \"M.K\\x00\"" + noKind},
        {"FLT8", withTag("FLT8"), "the tag at byte 1080 is \"FLT8\", an 8-channel module"},
        {"M!K!", withTag("M!K!"), "the tag at byte 1080 is \"M!K!\", a 4-channel module with more than 64 patterns"},
        {"blanks", withTag("    "), "the tag at byte 1080 is \"    \"" + noKind},
        {"quote and escape", withTag("\"\\\x1b\xff"), "the tag at byte 1080 is \"\\x22\\x5C\\x1B\\xFF\"" + noKind},
        {"one byte", {'M'}, "the file is 1 byte long, shorter than the 1084-byte header of a MOD file"},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("tune.mod", c.image);
        RunResult run = runKavrin(folder.path(), {"tune"});
        EXPECT_EQ(run.out, BANNER);
        EXPECT_EQ(run.err, NOT_A_MOD_LINE + "kavrin: tune.mod: " + c.found + "\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(folder.listing(), Listing{"tune.mod"});
        // A refused source must stay as it was, byte for byte.
        EXPECT_EQ(folder.readBytes("tune.mod"), c.image);
    }
}

TEST(ConsoleStops, FinishedRunOnAPipeShowsOnlyTheFinalProgressLine) {
    // The two tags accepted here are the upper-case forms of two that the test above refuses.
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

// Unlike StopCase, `shown` includes the banner, since a closed output shows nothing at all. The
// status is 1 unless a row says otherwise.
struct StreamCase {
    const char* what;
    Streams streams;
    std::string shown;    // standard output, whole
    std::string message;  // standard error, whole
    int status = 1;
};

// A standard stream that is closed must not be taken over by the source or the target:
// a source on descriptor 0 would be read as the answer, and a failing console is
// reported, not died of.
TEST(ConsoleStops, ClosedOrBrokenStandardStreamsNeverReachTheFiles) {
    // Each row disturbs one stream and leaves the others at their defaults. With error output
    // closed the message is lost, but the status still reports the failure.
    const StreamCase cases[] = {
        {"input closed at the question", {.in = Stream::Closed}, BANNER + QUESTION + "\n",
         "kavrin: standard input: input ended before an answer\n"},
        {"output closed", {.out = Stream::Closed}, "", "kavrin: standard output: Bad file descriptor\n"},
        // As a closed pipe ends a program (| head): without a word, 141 in the shell.
        {"output's reader gone", {.out = Stream::ReaderGone}, "", "", 128 + SIGPIPE},
        {"error output closed", {.err = Stream::Closed}, BANNER + QUESTION + "\n", ""},
    };
    std::vector<std::uint8_t> module = smallModule();
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("tune.mod", module);
        // The filled target makes the run reach the question, where a mixed-up descriptor would do
        // harm.
        folder.write("tune.kv", OLD_TARGET);
        RunResult run = runKavrin(folder.path(), {"tune"}, "", c.streams);
        EXPECT_EQ(run.out, c.shown);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(folder.listing(), (Listing{"tune.kv", "tune.mod"}));
        // Checks the source too: console text written to a wrong descriptor could land in either
        // file.
        EXPECT_EQ(folder.read("tune.mod"), std::string(module.begin(), module.end()));
        EXPECT_EQ(folder.read("tune.kv"), OLD_TARGET);
    }
}

}  // namespace
