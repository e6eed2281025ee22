// The strict reader against the writer: every module of the corpus that converts must
// give a KV file the reader accepts, with a chunk for each pattern and each sample with
// data. The reader shares no code with the writer, so each checks the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/convert_module.h"
#include "kvread/kv_reader.h"
#include "tests/support/corpus_files.h"

namespace {

TEST(CorpusReader, EveryConvertedModuleReadsBackWhole) {
    if (!std::filesystem::is_directory(MOD_CORPUS_DIR)) {
        GTEST_SKIP() << "no module corpus at " << MOD_CORPUS_DIR << " (KAVRIN_CORPUS_DIR)";
    }
    int converted = 0;
    for (const std::filesystem::path& path : corpusFiles(MOD_CORPUS_DIR)) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> module{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        MemoryConversion conversion = convertInMemory(module);
        if (conversion.outcome != MemoryConversion::Outcome::Converted) continue;
        ++converted;
        SCOPED_TRACE(path.filename().string());
        std::variant<KvFile, KvFault> read = readKvFile(conversion.kv);
        if (const KvFault* fault = std::get_if<KvFault>(&read)) {
            ADD_FAILURE() << "at byte " << fault->offset << " expected " << fault->expected;
            continue;
        }
        const KvFile& file = std::get<KvFile>(read);
        EXPECT_EQ(file.size, static_cast<std::int64_t>(conversion.kv.size()));
        for (const KvPatternChunk& pattern : file.patterns) {
            EXPECT_EQ(pattern.rows.size(), 64u);
        }
    }
    EXPECT_GT(converted, 0);
}

}  // namespace
