// The public API's report text and JSON are kvinfo's, byte for byte: every module of the
// corpus (read in place) and a few made ones, given to the built kvinfo --mod and to
// kavrin::reportModule under the same name.
#include <kavrin/kavrin.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modbuild/mod_builder.h"
#include "tests/kvinfo/kvinfo_run.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int CORPUS_PARTS = 8;

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void expectSameAsKvinfo(const TempFolder& folder, const std::string& name, const Bytes& module) {
    SCOPED_TRACE(name);
    kavrin::ModuleReport report = kavrin::reportModule(module, name);
    RunResult text = runKvinfo(folder, {"--mod", name});
    EXPECT_EQ(report.text, text.out);
    RunResult json = runKvinfo(folder, {"--mod", "--json", name});
    EXPECT_EQ(report.json, json.out);
}

class CorpusAgreement : public testing::TestWithParam<int> {};

TEST_P(CorpusAgreement, ApiTextAndJsonAreKvinfosByteForByte) {
    const fs::path corpus = MOD_CORPUS_DIR;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<fs::path> modules;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") modules.push_back(entry.path());
    }
    std::sort(modules.begin(), modules.end());
    TempFolder folder;
    int compared = 0;
    for (std::size_t k = static_cast<std::size_t>(GetParam()); k < modules.size(); k += CORPUS_PARTS) {
        expectSameAsKvinfo(folder, modules[k].string(), readFile(modules[k]));
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Part, CorpusAgreement, testing::Range(0, CORPUS_PARTS));

// A refused module, one that is not a module, a clean one and one with names of any bytes.
TEST(ApiAgreement, MadeModulesAreReportedAsKvinfoReportsThem) {
    ModBuilder refused;
    refused.orders({0});
    refused.sample(3, {.lengthWords = 40000, .volume = 70, .name = "long"});
    ModBuilder named;
    named.title("caf\xc3\xa9 \xff\"x\"");
    named.sample(1, {.lengthWords = 8, .volume = 64, .name = "na\xefve"});
    named.orders({0, 2});
    named.cell(0, 0, 1, {.period = 428, .instrument = 1, .effect = 0x4, .param = 0x44});
    ModBuilder clean;
    clean.orders({0});
    clean.cell(0, 0, 1, {.period = 428});
    const std::pair<const char*, Bytes> modules[] = {
        {"REFUSED.MOD", refused.build()},
        {"SIX.MOD", ModBuilder().tag("6CHN").patterns(1).build()},
        {"CLEAN.MOD", clean.build()},
        {"caf\xc3\xa9 \xff.mod", named.build()},
    };
    TempFolder folder;
    for (const auto& [name, module] : modules) {
        folder.write(name, module);
        expectSameAsKvinfo(folder, name, module);
    }
}

}  // namespace
