// --each as a build's batch (never one target twice, a run that goes on when the input
// ends at a question, a console that fails ends it) and --strict, which refuses damaged
// modules where a plain run converts them with a warning.
#include <gtest/gtest.h>

#include "core/convert_module.h"
#include "converter/file_names.h"
#include "modbuild/mod_builder.h"
#include "tests/e2e/program_run.h"

namespace {

using Listing = std::vector<std::string>;
const std::string OLD_TARGET = "an earlier conversion\n";

// Two modules of one level whose default targets are one file: LEVEL1.KV.
TEST(EachBatch, NeverWritesOneTargetTwice) {
    const std::vector<std::vector<std::string>> runs = {
        {"--each", "--force", "level1.intro.mod", "level1.boss.mod"},
        {"--each", "level1.intro.mod", "level1.boss.mod"},  // no question for the second either
        {"--each", "--force", "level1.intro.mod", "./LEVEL1.boss.mod"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.back());
        TempFolder folder;
        std::vector<std::uint8_t> intro = smallModule();
        ModBuilder boss;
        boss.orders({0, 0});
        folder.write("level1.intro.mod", intro);
        folder.write("level1.boss.mod", boss.build());
        folder.write("LEVEL1.boss.mod", boss.build());
        RunResult run = runKavrin(folder.path(), args);
        const std::string& second = args.back();
        EXPECT_EQ(run.err, "kavrin: " + second + ": would replace " + defaultTargetOf(second) +
                               ", written from level1.intro.mod in this run\n");
        EXPECT_NE(run.out.find("1 converted, 1 failed\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(folder.readBytes("level1.kv"), convertInMemory(intro).kv) << "the first one's song is kept";
    }
}

// No answer for a.kv or c.kv: those two are not converted, b is, and the count says so.
TEST(EachBatch, InputEndingAtAQuestionSkipsThatFileAndGoesOn) {
    TempFolder folder;
    for (const char* name : {"a.mod", "b.mod", "c.mod"}) folder.write(name, smallModule());
    folder.write("a.kv", OLD_TARGET);
    folder.write("c.kv", OLD_TARGET);
    RunResult run = runKavrin(folder.path(), {"--each", "a.mod", "b.mod", "c.mod"});
    // Each question follows the line of the file it is about, and the end of input is said
    // of that file.
    EXPECT_EQ(run.out, BANNER + "Converting A.MOD to A.KV\n" + QUESTION + "\nConverting B.MOD to B.KV\n" +
                           "Converting C.MOD to C.KV\n" + QUESTION + "\n1 converted, 2 failed\n");
    EXPECT_EQ(run.err,
              "kavrin: a.kv: input ended before an answer\n"
              "kavrin: c.kv: input ended before an answer\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.read("a.kv"), OLD_TARGET);
    EXPECT_EQ(folder.read("c.kv"), OLD_TARGET);
    EXPECT_EQ(folder.read("b.kv").substr(0, 4), "Mus1");

    run = runKavrin(folder.path(), {"--each", "--quiet", "a.mod", "c.mod"});
    // --quiet drops the Converting lines, but a question still says which file it is about.
    EXPECT_EQ(run.out, "Converting A.MOD to A.KV\n" + QUESTION + "\nConverting C.MOD to C.KV\n" + QUESTION + "\n");
    EXPECT_EQ(run.status, 1);
}

// Standard output gone: every later question would fail too, so the run ends at once.
TEST(EachBatch, FailingConsoleEndsTheRun) {
    TempFolder folder;
    folder.write("a.mod", smallModule());
    folder.write("b.mod", smallModule());
    folder.write("a.kv", OLD_TARGET);
    RunResult run = runKavrin(folder.path(), {"--quiet", "--each", "a.mod", "b.mod"}, "", Streams{.out = Stream::Closed});
    EXPECT_EQ(run.err, "kavrin: standard output: Bad file descriptor\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.listing(), (Listing{"a.kv", "a.mod", "b.mod"})) << "b.mod is not converted";
}

// The hint to use --each is for a run without it; --each also drops a word's leading blanks.
TEST(EachBatch, ModuleAsDefaultTargetIsRefusedWithoutTheHint) {
    TempFolder folder;
    folder.write("a.mod", smallModule());
    folder.write("a.kv", smallModule());
    RunResult run = runKavrin(folder.path(), {"--each", "--force", "  a.mod"});
    EXPECT_EQ(run.err, "kavrin: a.kv: is a MOD module, not replaced by KV data\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.readBytes("a.kv"), smallModule());
}

std::vector<std::uint8_t> withOrders(std::vector<int> orders) {
    ModBuilder mod;
    mod.orders(std::move(orders)).patterns(1);
    return mod.build();
}

std::vector<std::uint8_t> withSample(std::uint16_t loopStartWords, std::uint16_t loopLengthWords, int patterns = 1) {
    ModBuilder mod;
    ModSample sample;
    sample.lengthWords = 50;  // 100 bytes
    sample.data.assign(100, 0x22);
    sample.loopStartWords = loopStartWords;
    sample.loopLengthWords = loopLengthWords;
    mod.sample(1, sample);
    if (patterns > 0) mod.orders({0}).patterns(patterns);
    return mod.build();
}

// One position of pattern 0, pattern 1 named past the song's length, a 100-byte sample.
std::vector<std::uint8_t> songOfOnePosition() {
    ModBuilder mod;
    ModSample sample;
    sample.lengthWords = 50;
    sample.data.assign(100, 0x22);
    mod.sample(1, sample);
    mod.orders({0, 1}).songLength(1).patterns(2);
    return mod.build();
}

std::vector<std::uint8_t> twoLoopsOutside() {
    ModBuilder mod;
    ModSample sample;
    sample.lengthWords = 50;
    sample.data.assign(100, 0x22);
    sample.loopStartWords = 40;
    sample.loopLengthWords = 20;
    mod.sample(1, sample);
    mod.sample(3, sample);
    mod.orders({0}).patterns(1);
    return mod.build();
}

std::vector<std::uint8_t> withTrailing(std::vector<std::uint8_t> bytes, std::size_t count) {
    bytes.insert(bytes.end(), count, 0x55);
    return bytes;
}

std::vector<std::uint8_t> cutBy(std::vector<std::uint8_t> bytes, std::size_t count) {
    bytes.resize(bytes.size() - count);
    return bytes;
}

struct DamageCase {
    const char* what;
    std::vector<std::uint8_t> module;
    std::string warnings;  // standard error of a plain run
};

const std::string LOOP_OUTSIDE =
    "kavrin: tune.mod: the loop of sample 1 runs past the end of the sample's data, converted as it stands\n";

// Each kind of damage: refused under --strict with the target untouched, converted with a
// warning otherwise, also under --quiet. Bytes left over and unplayed effects are no damage.
TEST(Strict, RefusesEveryKindOfDamageAndPlainRunsWarnOfIt) {
    const DamageCase cases[] = {
        {"a pattern the file lacks", withOrders({0, 2}),
         "kavrin: tune.mod: the order list names 1 pattern the file does not hold: 2\n"},
        // No pattern at all: cut inside the samples, a file would also hold one pattern less.
        {"sample data cut short", cutBy(withSample(0, 1, 0), 30),
         "kavrin: tune.mod: 30 bytes of sample data missing at the end of the file, converted as silence\n"},
        // Cut inside the samples of a song whose order table names pattern 1 past its song
        // length: the file's length holds one pattern, and no position plays the lost one.
        {"a file cut inside its sample data", cutBy(songOfOnePosition(), 30),
         "kavrin: tune.mod: the file is cut short: 30 bytes of its sample data are missing, so the samples are "
         "read from where the patterns were and will sound wrong; --strict refuses it\n"},
        // Start 120 and length 8 in 100 bytes: the loop end becomes -20, written as 65,516.
        {"a loop past the sample's end", withSample(60, 4), LOOP_OUTSIDE},
        {"a loop that ends one word late", withSample(48, 3), LOOP_OUTSIDE},
        {"two samples' loops", twoLoopsOutside(),
         "kavrin: tune.mod: the loops of samples 1, 3 run past the end of their samples' data, converted as it "
         "stands\n"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("tune.mod", c.module);
        folder.write("tune.kv", OLD_TARGET);
        RunResult run = runKavrin(folder.path(), {"--strict", "--force", "--quiet", "tune"});
        EXPECT_EQ(run.err, c.warnings + "kavrin: tune.mod: damaged, not converted (--strict)\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(folder.read("tune.kv"), OLD_TARGET);
        EXPECT_EQ(folder.listing(), (Listing{"tune.kv", "tune.mod"}));

        run = runKavrin(folder.path(), {"--force", "--quiet", "tune"});
        EXPECT_EQ(run.err, c.warnings);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(folder.readBytes("tune.kv"), convertInMemory(c.module).kv);
    }
}

// A refusal names the damage alone: bytes left over are no reason to refuse, so they are
// not listed with it; a plain run says both.
TEST(Strict, ARefusalListsOnlyTheDamageNotBytesLeftOver) {
    TempFolder folder;
    folder.write("tune.mod", withTrailing(withOrders({0, 2}), 10));
    const std::string missing = "kavrin: tune.mod: the order list names 1 pattern the file does not hold: 2\n";
    RunResult run = runKavrin(folder.path(), {"--strict", "--quiet", "tune"});
    EXPECT_EQ(run.err, missing + "kavrin: tune.mod: damaged, not converted (--strict)\n");
    EXPECT_EQ(run.status, 1);
    run = runKavrin(folder.path(), {"--quiet", "tune"});
    EXPECT_EQ(run.err, missing + "kavrin: tune.mod: 10 bytes are left over after the last sample\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Strict, ConvertsWhatIsNoDamage) {
    ModBuilder mod;
    mod.orders({0}).patterns(1);
    mod.cell(0, 0, 1, cellOf(428, 0, 4, 0x21));  // a vibrato, which the engine does not play
    mod.trailing(std::vector<std::uint8_t>(10, 1));
    const std::vector<std::uint8_t> clean[] = {mod.build(), withSample(48, 2), withSample(0, 50), withSample(0, 0),
                                               withSample(70, 1)};
    for (const std::vector<std::uint8_t>& module : clean) {
        TempFolder folder;
        folder.write("tune.mod", module);
        RunResult run = runKavrin(folder.path(), {"--strict", "--quiet", "tune"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(folder.readBytes("tune.kv"), convertInMemory(module).kv);
    }
}

}  // namespace
