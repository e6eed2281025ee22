// The analysis counted from a conversion's own translation (kavrin's note line, the APIs)
// against the one that reads the module and translates it again (kvinfo, kvplay): the same
// changes, counts, places and marks of every cell on every module of the corpus, whole and
// as a slice of its song. And the report of a module given only its first bytes (as kvinfo
// reads a large one) against the report of the whole file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/convert_module.h"
#include "kvout/kv_sink.h"
#include "report/mod_report.h"
#include "report/module_analysis.h"
#include "modbuild/mod_builder.h"
#include "tests/support/corpus_files.h"

namespace {

// Everything the analysis says, as one text to compare and show.
std::string described(const ModuleAnalysis& analysis) {
    std::string text = "units " + std::to_string(analysis.kvUnits) + " rows " + std::to_string(analysis.kvRows) + "\n";
    for (const Change& change : analysis.changes) {
        text += std::to_string(static_cast<int>(change.kind)) + "/" + std::to_string(change.effect) + " x" +
                std::to_string(change.count) + ":";
        for (const ChangePlace& place : change.places) {
            text += " " + std::to_string(place.pattern) + "." + std::to_string(place.row) + "." +
                    std::to_string(place.channel) + "@" + std::to_string(place.position) + "s" +
                    std::to_string(place.sample) + "=" + std::to_string(place.value);
        }
        text += "\n";
    }
    return text;
}

void expectSameAnalysis(std::span<const std::uint8_t> module, const std::string& name, bool slice) {
    ModSource source = ModSource::fromMemory(module);
    ModuleCheck check = checkModule(source);
    if (check.verdict != ModuleCheck::Verdict::Accepted) return;
    int positions = check.header.orderList.songLength;
    if (slice) {
        if (positions < 2) return;
        ASSERT_FALSE(keepPositions(check.header, PositionSlice{1, std::min(positions, 128) - 1}).has_value()) << name;
    }
    std::vector<std::uint8_t> kv;
    KvSink sink = KvSink::toMemory(kv);
    TranslationFacts facts;
    convertModule(source, check.header, sink, ProgressSink{}, {}, &facts);
    ModuleAnalysis fromConversion = analyzeModule(source, check.header, &facts);
    ModSource again = ModSource::fromMemory(module);
    ModuleAnalysis readAgain = analyzeModule(again, check.header);
    ASSERT_EQ(described(fromConversion), described(readAgain)) << name << (slice ? " (a slice)" : "");
    ASSERT_EQ(fromConversion.cellKinds, readAgain.cellKinds) << name << (slice ? " (a slice)" : "");
}

TEST(AnalysisSources, TheConversionsFactsCountAsTheModuleReadAgain) {
    std::vector<std::filesystem::path> files = corpusFiles(MOD_CORPUS_DIR);
    if (files.empty()) GTEST_SKIP() << "no module corpus at " << MOD_CORPUS_DIR << " (KAVRIN_CORPUS_DIR)";
    int compared = 0;
    for (const std::filesystem::path& path : files) {
        std::vector<std::uint8_t> module = fileBytes(path);
        expectSameAnalysis(module, path.filename().string(), false);
        expectSameAnalysis(module, path.filename().string(), true);
        if (HasFatalFailure()) return;
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

void expectSameReport(const std::vector<std::uint8_t>& module, const std::string& name) {
    std::span<const std::uint8_t> start(module.data(), std::min<std::size_t>(module.size(), MOD_REPORT_BYTES));
    auto length = static_cast<std::int64_t>(module.size());
    for (bool adapt : {false, true}) {
        ModReport whole = reportModule("M.MOD", module, false, TextStyle::plain(), adapt);
        ModReport fromStart = reportModule("M.MOD", start, length, false, TextStyle::plain(), adapt);
        ASSERT_EQ(fromStart.text, whole.text) << name << (adapt ? " --adapt" : "");
        JsonWriter a, b;
        writeModJson(a, whole);
        writeModJson(b, fromStart);
        ASSERT_EQ(b.text(), a.text()) << name << (adapt ? " --adapt" : "");
    }
}

// The most patterns and samples a module holds, with notes, slides, a loop and a cut file:
// every byte the report reads lies in its start.
TEST(AnalysisSources, TheReportOfAModulesStartIsTheReportOfTheWholeFile) {
    ModBuilder full;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        full.sample(k, ModSample{32767, static_cast<std::uint8_t>(k * 2), 100, 200, {}, static_cast<std::uint8_t>(k & 15)});
    }
    full.patterns(MAX_PATTERN_CHUNKS);
    std::vector<int> orders;
    for (int k = 0; k < 128; ++k) orders.push_back((k * 37) % MAX_PATTERN_CHUNKS);
    full.orders(orders);
    for (int pattern = 0; pattern < MAX_PATTERN_CHUNKS; pattern += 5) {
        full.cell(pattern, 0, 1, cellOf(428, 1 + pattern % 31, 0xA, 0x03));
        full.cell(pattern, 1, 2, cellOf(0, 2, 0x3, 0));
        full.cell(pattern, 2, 3, cellOf(113, 3, 0x1, 4));
        full.cell(pattern, 3, 4, cellOf(0, 0, 0xE, 0xC2));
    }
    std::vector<std::uint8_t> module = full.build();
    ASSERT_GT(module.size(), static_cast<std::size_t>(MOD_REPORT_BYTES));
    expectSameReport(module, "the largest module");
    std::vector<std::uint8_t> cut(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(module.size() / 2));
    expectSameReport(cut, "the largest module, cut in half");

    std::vector<std::filesystem::path> files = corpusFiles(MOD_CORPUS_DIR);
    if (files.empty()) GTEST_SKIP() << "no module corpus at " << MOD_CORPUS_DIR << " (KAVRIN_CORPUS_DIR)";
    for (const std::filesystem::path& path : files) {
        expectSameReport(fileBytes(path), path.filename().string());
        if (HasFatalFailure()) return;
    }
}

}  // namespace
