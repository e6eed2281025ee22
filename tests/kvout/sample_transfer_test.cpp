// Sample data on its way into the sample chunks: read back to back after the patterns,
// stored last byte first, one chunk per sample that has data.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "mod_samples.h"
#include "test_support.h"

namespace {

using coretest::Bytes;
using coretest::bytes;
using coretest::Chunk;
using coretest::hex;
using coretest::holding;
using coretest::operator+;
using coretest::sampleOf;
using coretest::le16;
using coretest::le32;
using coretest::walkChunks;

Bytes counting(std::size_t count, unsigned seed) {
    Bytes data(count);
    for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return data;
}

Bytes reversed(Bytes data) {
    std::reverse(data.begin(), data.end());
    return data;
}

Bytes dataOf(const Bytes& kv, const Chunk& chunk) {
    auto payload = chunk.payload(kv);
    return {payload.begin(), payload.end()};
}

TEST(SampleTransfer, ReversesEachSampleAndSkipsEmptyOnes) {
    ModBuilder mod;
    mod.sample(1, holding(sampleOf(500), counting(1000, 1)));
    mod.sample(3, holding(sampleOf(250), counting(500, 2)));
    mod.sample(5, holding(sampleOf(2), bytes({1, 2, 3, 4})));
    mod.patterns(1);
    MemoryConversion result = convertInMemory(mod.build());
    ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;

    auto walk = walkChunks(result.kv);
    ASSERT_EQ(walk.error, "");
    ASSERT_EQ(walk.chunks.size(), 6u);  // orders, pattern, samples 1, 3, 5, end
    const Chunk& first = walk.chunks[2];
    const Chunk& third = walk.chunks[3];
    const Chunk& fifth = walk.chunks[4];
    EXPECT_EQ(result.kv[first.offset + 11], 1);
    EXPECT_EQ(result.kv[third.offset + 11], 3);
    EXPECT_EQ(result.kv[fifth.offset + 11], 5);
    EXPECT_EQ(hex(dataOf(result.kv, first)), hex(reversed(counting(1000, 1))));
    EXPECT_EQ(hex(dataOf(result.kv, third)), hex(reversed(counting(500, 2))));
    EXPECT_EQ(hex(dataOf(result.kv, fifth)), hex(bytes({4, 3, 2, 1})));
}

TEST(SampleTransfer, LongestSampleMovesWholeInOneChunk) {
    Bytes data = counting(65534, 3);
    MemoryConversion result =
        convertInMemory(ModBuilder().sample(2, holding(sampleOf(0x7FFF), data)).build());
    ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;

    auto walk = walkChunks(result.kv);
    ASSERT_EQ(walk.error, "");
    ASSERT_EQ(walk.chunks.size(), 3u);  // orders, the sample, end
    const Chunk& sample = walk.chunks[1];
    EXPECT_EQ(sample.size, 65550u);
    EXPECT_EQ(le32(result.kv, sample.offset + 7), 65534u);
    EXPECT_TRUE(dataOf(result.kv, sample) == reversed(data)) << "data not reversed whole";
}

// A file that ends inside the sample data still gets every declared byte: the missing
// ones are silence, and each chunk keeps the size its header states.
TEST(SampleTransfer, MissingTailOfShortFileBecomesZerosAndChunksKeepTheirSize) {
    Bytes first = counting(1000, 4);
    Bytes image = ModBuilder()
                      .sample(1, holding(sampleOf(500), first))
                      .sample(2, holding(sampleOf(50), counting(100, 5)))
                      .build();
    image.resize(1084 + 600);  // 400 bytes of sample 1 and all of sample 2 are missing
    MemoryConversion result = convertInMemory(image);
    ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;

    ASSERT_EQ(result.kv.size(), 7u + 9 + (1000 + 16) + (100 + 16) + 1);
    auto walk = walkChunks(result.kv);
    ASSERT_EQ(walk.error, "");
    ASSERT_EQ(walk.chunks.size(), 4u);
    Bytes present(first.begin(), first.begin() + 600);
    EXPECT_EQ(hex(dataOf(result.kv, walk.chunks[1])), hex(Bytes(400, 0) + reversed(present)));
    EXPECT_EQ(hex(dataOf(result.kv, walk.chunks[2])), hex(Bytes(100, 0)));
    EXPECT_EQ(le16(result.kv, walk.chunks[2].offset + 12), 0xFFFF);
}

// A sink that keeps nothing passes the sample data over unread, and the writer's record of
// the file is the one a kept conversion gives, to the last offset: samples of every size,
// the longest, and data the file lacks.
TEST(SampleTransfer, ASinkThatKeepsNothingRecordsTheSameFile) {
    Bytes shortFile = ModBuilder()
                          .sample(1, holding(sampleOf(500), counting(1000, 4)))
                          .sample(2, holding(sampleOf(50), counting(100, 5)))
                          .build();
    shortFile.resize(1084 + 600);
    const Bytes modules[] = {
        ModBuilder()
            .sample(1, holding(sampleOf(500), counting(1000, 1)))
            .sample(5, holding(sampleOf(2), bytes({1, 2, 3, 4})))
            .patterns(2)
            .build(),
        ModBuilder().sample(2, holding(sampleOf(0x7FFF), counting(65534, 3))).build(),
        shortFile,
    };
    for (const Bytes& module : modules) {
        SCOPED_TRACE(module.size());
        ModSource source = ModSource::fromMemory(module);
        ModuleCheck check = checkModule(source);
        ASSERT_EQ(check.verdict, ModuleCheck::Verdict::Accepted) << check.reason;
        Bytes kv;
        KvLayout kept;
        KvSink memory = KvSink::toMemory(kv);
        ModSource first = ModSource::fromMemory(module);
        convertModule(first, check.header, memory, ProgressSink{}, ConvertOptions{false, &kept});
        KvLayout recorded;
        KvSink nowhere = KvSink::toNowhere();
        ModSource second = ModSource::fromMemory(module);
        convertModule(second, check.header, nowhere, ProgressSink{}, ConvertOptions{false, &recorded});

        EXPECT_EQ(kept.size, static_cast<std::int64_t>(kv.size()));
        EXPECT_EQ(second.position(), first.position());
        EXPECT_EQ(recorded.size, kept.size);
        EXPECT_EQ(recorded.endOffset, kept.endOffset);
        EXPECT_TRUE(recorded.samples == kept.samples);
        EXPECT_TRUE(recorded.patterns == kept.patterns);
        EXPECT_EQ(recorded.payloads, kept.payloads);
        ASSERT_FALSE(kept.samples.empty());
        EXPECT_EQ(kept.samples.back().offset + KV_SAMPLE_HEADER_SIZE + kept.samples.back().length, kept.endOffset);
    }
}

}  // namespace
