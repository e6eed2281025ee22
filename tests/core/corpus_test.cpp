// Every module of the shared corpus of real files: each one is either refused by its tag,
// refused as too large for a KV file, or converted into a KV image whose chunk frames add
// up exactly, with one pattern chunk and one progress drawing per pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "test_support.h"
#include "tests/support/corpus_files.h"

namespace {

namespace fs = std::filesystem;
using coretest::le16;
using coretest::le32;
using coretest::walkChunks;

// A file that cannot be opened gives an empty vector, which hasAcceptedTag turns down, so the test
// then expects NotAMod for it.
std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool hasAcceptedTag(const std::vector<std::uint8_t>& image) {
    // Keeps the tag compare inside the buffer; patternCountOf, reached only for images that pass
    // here, relies on the same 1084 bytes.
    if (image.size() < 1084) return false;
    return std::memcmp(image.data() + 1080, "M.K.", 4) == 0 ||
           std::memcmp(image.data() + 1080, "FLT4", 4) == 0;
}

// Worked from the raw header rather than through the reader under test.
std::int64_t patternCountOf(const std::vector<std::uint8_t>& image) {
    std::int64_t sampleBytes = 0;
    for (std::size_t k = 0; k < 31; ++k) {
        std::size_t at = 20 + 30 * k + 22;
        // Lengths are big-endian counts of 16-bit words: bytes 01 2C are 300 words, so 600 bytes.
        sampleBytes += 2 * ((image[at] << 8) | image[at + 1]);
    }
    // The signed cast lets a file shorter than its samples give a negative count instead of
    // wrapping. Division drops a partial pattern: 2458 bytes with 600 of samples leave 774, so 0
    // patterns.
    return (static_cast<std::int64_t>(image.size()) - 1084 - sampleBytes) / 1024;
}

void checkConverted(const std::vector<std::uint8_t>& image, const MemoryConversion& result) {
    const auto& kv = result.kv;
    ASSERT_GE(kv.size(), 7u + 9 + 1);
    EXPECT_EQ(std::memcmp(kv.data(), "Mus1\x10\x07\x00", 7), 0);
    auto walk = walkChunks(kv);
    ASSERT_EQ(walk.error, "");

    std::int64_t patterns = std::max<std::int64_t>(0, patternCountOf(image));
    // One order chunk, the patterns, the samples and one end chunk. The sample count comes from
    // the walk itself; what this pins down is that exactly one other chunk remains after the
    // patterns, so the sample loop below stops within the vector.
    ASSERT_EQ(walk.chunks.size(), static_cast<std::size_t>(1 + patterns) + 1 +
                                      static_cast<std::size_t>(std::count_if(
                                          walk.chunks.begin(), walk.chunks.end(),
                                          [](const auto& c) { return c.type == 1; })));
    std::size_t expectedLength = 7;
    std::size_t index = 0;
    const auto& orders = walk.chunks[index++];
    ASSERT_EQ(orders.type, 2);
    std::uint16_t entryCount = le16(kv, orders.offset + 7);
    EXPECT_LE(entryCount, 128);
    EXPECT_EQ(orders.size, entryCount + 9u);
    expectedLength += entryCount + 9u;
    for (std::int64_t n = 0; n < patterns; ++n) {
        const auto& pattern = walk.chunks[index++];
        ASSERT_EQ(pattern.type, 3);
        std::uint16_t payloadSize = le16(kv, pattern.offset + 7);
        EXPECT_EQ(pattern.size, payloadSize + 13u);
        EXPECT_GE(payloadSize, 512);
        EXPECT_LE(payloadSize, 2432);
        // The number is stored in one byte, so pattern 256 would read as 0.
        EXPECT_EQ(kv[pattern.offset + 9], static_cast<std::uint8_t>(n));
        expectedLength += payloadSize + 13u;
    }
    int lastSample = 0;
    for (; walk.chunks[index].type == 1; ++index) {
        const auto& sample = walk.chunks[index];
        std::uint32_t length = le32(kv, sample.offset + 7);
        EXPECT_EQ(sample.size, length + 16);
        // Sample numbers start above 0 and strictly rise, but may skip: 1, 4, 9 passes, a repeat
        // does not.
        EXPECT_GT(kv[sample.offset + 11], lastSample);
        lastSample = kv[sample.offset + 11];
        expectedLength += length + 16;
    }
    EXPECT_EQ(walk.chunks[index].type, 0);
    expectedLength += 1;
    // The sum uses the lengths stored inside the chunks, so stray bytes between them or after the
    // end chunk show up here.
    EXPECT_EQ(kv.size(), expectedLength);
    EXPECT_EQ(result.positions.size(), static_cast<std::size_t>(64 + patterns));
}

TEST(Corpus, EveryFileIsRefusedOrConvertsToConsistentChunks) {
    const fs::path folder = KAVRIN_CORPUS_DIR;
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no corpus at " << folder;

    std::vector<fs::path> files = corpusFiles(folder);
    ASSERT_FALSE(files.empty()) << "no module in " << folder << " or the folders below it";

    int converted = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::vector<std::uint8_t> image = readFile(file);
        MemoryConversion result = convertInMemory(image);
        // The tag is judged from the raw bytes, independently of the converter's own verdict.
        if (!hasAcceptedTag(image)) {
            EXPECT_EQ(result.outcome, MemoryConversion::Outcome::NotAMod);
            continue;
        }
        if (result.outcome == MemoryConversion::Outcome::Refused) {
            EXPECT_TRUE(result.kv.empty()) << result.reason;
            continue;
        }
        ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted);
        // A fatal failure in there returns only from checkConverted, so the remaining files are
        // still checked.
        checkConverted(image, result);
        ++converted;
    }
    // Without this, a corpus whose files were all refused would pass.
    EXPECT_GT(converted, 0);
}

}  // namespace
