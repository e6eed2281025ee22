// The strict reader against the writer: every module of the corpus that converts must
// give a KV file the reader accepts, with a chunk for each pattern and each sample with
// data. The reader shares no code with the writer, so each checks the other. What the
// writer records of the file it writes (the layout a report describes it by, without
// reading it back) must be what the reader finds, and the unchecked walk of its payloads
// must see the slots the reader sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/convert_module.h"
#include "kvformat/kv_layout.h"
#include "kvread/kv_reader.h"
#include "tests/support/corpus_files.h"

namespace {

TEST(CorpusReader, EveryConvertedModuleReadsBackWhole) {
    if (!std::filesystem::is_directory(MOD_CORPUS_DIR)) {
        GTEST_SKIP() << "no module corpus at " << MOD_CORPUS_DIR << " (KAVRIN_CORPUS_DIR)";
    }
    int converted = 0;
    for (const std::filesystem::path& path : corpusFiles(MOD_CORPUS_DIR)) {
        std::vector<std::uint8_t> module = fileBytes(path);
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

void expectSameSlots(const KvLayout& layout, const KvFile& file) {
    ASSERT_EQ(layout.patterns.size(), file.patterns.size());
    for (std::size_t p = 0; p < file.patterns.size(); ++p) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        std::span<const std::uint8_t> payload = payloadOf(layout, layout.patterns[p]);
        const std::uint8_t* at = payload.data();
        for (const KvRow& row : file.patterns[p].rows) {
            for (const KvSlot& expected : row) {
                KvSlot slot;
                slot.arg = 0x5A;  // a stale slot must not leak into an empty one
                at = decodeSlot(at, slot);
                ASSERT_EQ(slot.code, expected.code);
                ASSERT_EQ(slot.arg, expected.arg);
                ASSERT_EQ(slot.value, expected.value);
                ASSERT_EQ(slot.volumeA, expected.volumeA);
                ASSERT_EQ(slot.volumeB, expected.volumeB);
            }
        }
        EXPECT_EQ(at, payload.data() + payload.size());
    }
}

TEST(CorpusReader, TheLayoutTheWriterRecordsIsWhatTheReaderFinds) {
    if (!std::filesystem::is_directory(MOD_CORPUS_DIR)) {
        GTEST_SKIP() << "no module corpus at " << MOD_CORPUS_DIR << " (KAVRIN_CORPUS_DIR)";
    }
    int converted = 0;
    for (const std::filesystem::path& path : corpusFiles(MOD_CORPUS_DIR)) {
        std::vector<std::uint8_t> module = fileBytes(path);
        ModSource source = ModSource::fromMemory(module);
        ModuleCheck check = checkModule(source);
        if (check.verdict != ModuleCheck::Verdict::Accepted) continue;
        ++converted;
        for (bool adapt : {false, true}) {
            SCOPED_TRACE(path.filename().string() + (adapt ? " adapted" : ""));
            std::vector<std::uint8_t> kv;
            KvSink sink = KvSink::toMemory(kv);
            KvLayout layout;
            ModSource converting = ModSource::fromMemory(module);
            convertModule(converting, check.header, sink, ProgressSink{}, ConvertOptions{adapt, &layout});
            std::variant<KvFile, KvFault> read = readKvFile(kv);
            ASSERT_TRUE(std::holds_alternative<KvFile>(read));
            const KvFile& file = std::get<KvFile>(read);
            KvLayout found = layoutOf(file);
            EXPECT_EQ(layout.orders, found.orders);
            EXPECT_TRUE(layout.patterns == found.patterns);
            EXPECT_TRUE(layout.samples == found.samples);
            EXPECT_EQ(layout.payloads, found.payloads);
            EXPECT_EQ(layout.size, found.size);
            EXPECT_EQ(layout.endOffset, found.endOffset);
            expectSameSlots(layout, file);
        }
    }
    EXPECT_GT(converted, 0);
}

}  // namespace
