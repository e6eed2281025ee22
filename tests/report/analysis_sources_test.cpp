// The analysis counted from a conversion's own translation (kavrin's note line, the APIs)
// against the one that reads the module and translates it again (kvinfo, kvplay): the same
// changes, counts, places and marks of every cell on every module of the corpus, whole and
// as a slice of its song.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "kvout/kv_sink.h"
#include "report/module_analysis.h"
#include "tests/support/corpus_files.h"

namespace {

std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

}  // namespace
