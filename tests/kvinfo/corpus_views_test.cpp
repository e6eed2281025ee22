// kvinfo's views of real songs: the --mod report agrees with the converter, and every
// line of it, of the summary and of each grid fits 80 columns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/convert_module.h"
#include "kvinfo/pattern_grid.h"
#include "kvread/kv_reader.h"
#include "report/kv_summary.h"
#include "report/mod_report.h"
#include "tests/support/corpus_files.h"

namespace {

std::vector<std::uint8_t> readModule(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void expectLinesFit(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
}

TEST(CorpusViews, ReportAgreesWithTheConverterAndEveryLineFits) {
    if (!std::filesystem::is_directory(MOD_CORPUS_DIR)) {
        GTEST_SKIP() << "no module corpus at " << MOD_CORPUS_DIR << " (KAVRIN_CORPUS_DIR)";
    }
    using Outcome = MemoryConversion::Outcome;
    using Verdict = ModReport::Verdict;
    int reports = 0;
    for (const std::filesystem::path& path : corpusFiles(MOD_CORPUS_DIR)) {
        std::vector<std::uint8_t> module = readModule(path);
        // A name as long as a user might type, to see headings wrap.
        std::string name = "songs/" + path.filename().string();
        SCOPED_TRACE(name);
        MemoryConversion conversion = convertInMemory(module);
        ModReport report = reportModule(name, module, false, TextStyle::plain());
        Verdict expected = conversion.outcome == Outcome::NotAMod   ? Verdict::NotAMod
                           : conversion.outcome == Outcome::Refused ? Verdict::Refused
                                                                    : Verdict::Converts;
        EXPECT_EQ(report.verdict, expected);
        if (report.verdict == Verdict::NotAMod) continue;
        ++reports;
        expectLinesFit(report.text);
        if (report.verdict != Verdict::Converts) continue;
        std::variant<KvFile, KvFault> read = readKvFile(conversion.kv);
        ASSERT_TRUE(std::holds_alternative<KvFile>(read));
        const KvFile& file = std::get<KvFile>(read);
        // The report describes the converter's file without keeping it: what it recorded is
        // what the reader finds in the converter's bytes.
        EXPECT_TRUE(report.kvLayout == layoutOf(file));
        EXPECT_TRUE(report.kvFigures == kvFigures(file));
        expectLinesFit(describeKvFile(name, file, TextStyle::plain()));
        for (const KvPatternChunk& pattern : file.patterns) {
            expectLinesFit(drawPatternGrid(name, pattern, TextStyle::plain()));
        }
    }
    EXPECT_GT(reports, 0);
}

}  // namespace
