// Real modules from other trackers and other decades: each is converted, refused or not
// taken exactly as its own bytes say, and every KV image passes the container checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/convert_module.h"
#include "fuzz/conversion_check.h"
#include "tests/support/corpus_files.h"

namespace fs = std::filesystem;

TEST(RealModules, EveryConversionPassesTheContainerChecks) {
    const fs::path corpus = KAVRIN_CORPUS;
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no module corpus at " << corpus;
    int modules = 0;
    for (const fs::path& path : corpusFiles(corpus)) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MemoryConversion result = convertInMemory(bytes);
        EXPECT_EQ(checkConversion(bytes, result), "") << path.filename();
        ++modules;
    }
    if (modules == 0) GTEST_SKIP() << "the module corpus at " << corpus << " is empty";
}
