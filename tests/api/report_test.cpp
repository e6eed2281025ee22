// The module report of the public API is the library's one report, as data: on every
// module of the corpus and on modules made to show many kinds of change, the same verdict,
// header, kinds, counts, words and places as the model kvinfo prints.
#include <kavrin/kavrin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modbuild/mod_builder.h"
#include "report/mod_report.h"
#include "tests/support/corpus_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Builds or loads a module, reports on it through both the internal reportModule and the public
// kavrin::reportModule, and compares the two results field by field. The comparison shows only
// that the two agree, so the test on made modules also pins some results outright: a title, the
// kinds of change, and the wording of a refusal. The corpus test applies the same comparison to
// each file that corpusFiles returns.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Vibrato, a slide at speed 3, an instrument without a note, a pattern the order list
// names and the file lacks, a loud sample, and a loop running past its sample.
Bytes changingModule() {
    ModBuilder mod;
    // The trailing spaces are deliberate: the test expects the reported title to be "changes"
    // without them.
    mod.title("changes  ");
    // Cells are placed in patterns 0 and 1 only, so order 7 names the pattern that the file lacks.
    mod.orders({0, 1, 7});
    // 100 words match the 200 bytes of data, so the length is in order here; the volume of 70 is
    // what lies beyond the format's maximum of 64.
    mod.sample(1, {.lengthWords = 100, .volume = 70, .data = Bytes(200, 3), .name = "lead"});
    // The loop would end at word 40 + 30 = 70, which is 20 words past the sample's 50.
    mod.sample(2, {.lengthWords = 50, .volume = 40, .loopStartWords = 40, .loopLengthWords = 30});
    mod.cell(0, 0, 1, cellOf(428, 1, 4, 0x44));
    mod.cell(0, 1, 2, cellOf(0, 2));
    // Effect 15 with 3 sets the speed on row 2, ahead of the slide on row 3, so the slide is
    // played at speed 3.
    mod.cell(0, 2, 1, cellOf(0, 0, 15, 3));
    mod.cell(0, 3, 3, cellOf(428, 2, 1, 4));
    mod.cell(1, 0, 4, cellOf(300, 1, 7, 0x12));
    return mod.build();
}

// Changes are compared by index, so their order is part of what must agree, as well as their
// contents.
void expectSameReport(const Bytes& module) {
    ModReport inside = reportModule("M", module, false, TextStyle::plain());
    kavrin::ModuleReport report = kavrin::reportModule(module);
    switch (inside.verdict) {
        // For data that is not a module only the outcome is compared. A refused module goes on
        // through all the checks below, since its report still has a header, a reason and changes.
        case ModReport::Verdict::NotAMod: EXPECT_EQ(report.outcome, kavrin::Outcome::NotAModule); return;
        case ModReport::Verdict::Refused: EXPECT_EQ(report.outcome, kavrin::Outcome::Refused); break;
        case ModReport::Verdict::Converts: EXPECT_EQ(report.outcome, kavrin::Outcome::Converted); break;
    }
    EXPECT_EQ(report.title, inside.title);
    EXPECT_EQ(report.tag, inside.tag);
    EXPECT_EQ(report.songLength, inside.songLength);
    EXPECT_EQ(report.orders, inside.orders);
    // Fatal, because the loop indexes both lists by the public report's size. The changes and
    // their places are guarded in the same way.
    ASSERT_EQ(report.samples.size(), inside.samples.size());
    for (std::size_t k = 0; k < report.samples.size(); ++k) {
        EXPECT_EQ(report.samples[k].number, inside.samples[k].number);
        EXPECT_EQ(report.samples[k].name, inside.samples[k].name);
        EXPECT_EQ(report.samples[k].length, inside.samples[k].length);
        EXPECT_EQ(report.samples[k].volume, inside.samples[k].volume);
        EXPECT_EQ(report.samples[k].loopStart, inside.samples[k].loopStart);
        EXPECT_EQ(report.samples[k].loopLength, inside.samples[k].loopLength);
    }
    EXPECT_EQ(report.reason, inside.reason);
    EXPECT_EQ(report.patternCount, inside.patternCount);
    ASSERT_EQ(report.changes.size(), inside.losses.size());
    for (std::size_t k = 0; k < report.changes.size(); ++k) {
        const kavrin::Change& change = report.changes[k];
        const Loss& loss = inside.losses[k];
        SCOPED_TRACE(loss.kind);
        EXPECT_EQ(change.kind, loss.kind);
        EXPECT_EQ(change.effect, loss.effect);
        EXPECT_EQ(change.slight, loss.slight);
        EXPECT_EQ(change.count, loss.count);
        EXPECT_EQ(change.unit, loss.unit);
        EXPECT_EQ(change.units, loss.units);
        EXPECT_EQ(change.advice, loss.advice);
        EXPECT_EQ(change.what, loss.what);
        ASSERT_EQ(change.places.size(), loss.places.size());
        for (std::size_t p = 0; p < change.places.size(); ++p) {
            EXPECT_EQ(change.places[p].pattern, loss.places[p].pattern);
            EXPECT_EQ(change.places[p].row, loss.places[p].row);
            EXPECT_EQ(change.places[p].channel, loss.places[p].channel);
            EXPECT_EQ(change.places[p].position, loss.places[p].position);
            EXPECT_EQ(change.places[p].sample, loss.places[p].sample);
            EXPECT_EQ(change.places[p].text, loss.places[p].text);
        }
    }
    EXPECT_DOUBLE_EQ(report.trackerSeconds, inside.analysis.tracker.seconds);
    // The internal figure counts units of 1/8000 second, so 16000 units must come out as 2.0
    // seconds in the public report.
    EXPECT_DOUBLE_EQ(report.kvSeconds, static_cast<double>(inside.analysis.kvUnits) / 8000.0);
}

TEST(Report, MadeModulesReportAsKvinfoDoes) {
    Bytes changing = changingModule();
    kavrin::ModuleReport report = kavrin::reportModule(changing);
    ASSERT_TRUE(report) << report.reason;
    EXPECT_EQ(report.title, "changes");
    std::vector<std::string> kinds;
    for (const kavrin::Change& change : report.changes) kinds.push_back(change.kind);
    // Looks for each kind anywhere in the list, so further kinds may appear. Without this, the
    // comparison below could pass on two reports that both miss a change.
    for (const char* kind : {"missing-pattern", "sample-volume", "loop-outside-sample", "effect",
                             "instrument-without-note"}) {
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
    }
    expectSameReport(changing);

    ModBuilder refused;
    refused.orders({0});
    // 40000 words are 80000 bytes, well over the 65534 that the refusal's reason has to mention.
    refused.sample(3, {.lengthWords = 40000, .name = "long"});
    ModBuilder sixChannels;
    sixChannels.tag("6CHN");
    ModBuilder clean;
    clean.orders({0});
    clean.cell(0, 0, 1, cellOf(428, 0));
    // The last entry is 100 bytes of value 1, far shorter than a module's header, so it stands for
    // data that is no module at all.
    for (const Bytes& module : {refused.build(), sixChannels.build(), clean.build(), Bytes(100, 1)}) {
        expectSameReport(module);
    }
    EXPECT_TRUE(kavrin::reportModule(clean.build()).changes.empty());
    kavrin::ModuleReport refusal = kavrin::reportModule(refused.build());
    EXPECT_NE(refusal.reason.find("65534"), std::string::npos);
    // A refused module's report says why, what refuses it and what was not looked at, in
    // kinds of the one table, as kvinfo's does.
    std::vector<std::string> refusalKinds;
    for (const kavrin::Change& change : refusal.changes) refusalKinds.push_back(change.kind);
    // The whole list is compared, order included: the refusal itself comes first, and the next
    // check relies on that when it reads entry 0.
    EXPECT_EQ(refusalKinds, (std::vector<std::string>{"refused", "sample-too-long", "not-examined"}));
    EXPECT_EQ(refusal.changes[0].what, "refused: " + refusal.reason);
}

TEST(Report, CorpusModulesReportAsKvinfoDoes) {
    const fs::path folder = KAVRIN_CORPUS_DIR;
    // A missing corpus skips the test, but a corpus folder that yields no files fails it through
    // the count at the end.
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;
    int reported = 0;
    for (const fs::path& path : corpusFiles(folder)) {
        SCOPED_TRACE(path.filename().string());
        expectSameReport(readFile(path));
        ++reported;
    }
    EXPECT_GT(reported, 0);
}

}  // namespace
