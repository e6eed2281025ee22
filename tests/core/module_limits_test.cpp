// What the converter does at the edges of what a KV file can hold: which modules it
// refuses, what it has written by then, and which oversized values it lets through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "mod_samples.h"
#include "test_support.h"

namespace {

using coretest::hex;
using coretest::le16;
using coretest::looping;
using coretest::sampleOf;
using coretest::walkChunks;

const std::string KV_HEADER = "4D 75 73 31 10 07 00";

TEST(ModuleLimits, TagMustBeExactlyOneOfTheTwo) {
    EXPECT_EQ(convertInMemory(ModBuilder().tag("M.K.").build()).outcome,
              MemoryConversion::Outcome::Converted);
    EXPECT_EQ(convertInMemory(ModBuilder().tag("FLT4").build()).outcome,
              MemoryConversion::Outcome::Converted);
    for (const char* tag : {"m.k.", "flt4", "M!K!", "FLT8", "6CHN"}) {
        MemoryConversion result = convertInMemory(ModBuilder().tag(tag).build());
        EXPECT_EQ(result.outcome, MemoryConversion::Outcome::NotAMod) << tag;
        EXPECT_TRUE(result.kv.empty()) << tag;
    }
    // A file ending one byte before the end of the tag: the missing byte counts as 0.
    std::vector<std::uint8_t> cut = ModBuilder().build();
    cut.resize(1083);
    EXPECT_EQ(convertInMemory(cut).outcome, MemoryConversion::Outcome::NotAMod);
    EXPECT_EQ(convertInMemory(std::vector<std::uint8_t>{}).outcome,
              MemoryConversion::Outcome::NotAMod);
}

// The sample buffers hold 65,534 bytes, the most a length word below 0x8000 declares.
TEST(ModuleLimits, SampleLengthWordOf0x8000OrMoreRefusesBeforeAnyByteIsWritten) {
    for (const auto& [number, word] : std::vector<std::pair<int, std::uint16_t>>{
             {3, 0x8000}, {31, 0xFFFF}}) {
        SCOPED_TRACE("sample " + std::to_string(number));
        ModBuilder mod;
        mod.sample(1, sampleOf(100));
        mod.sample(number, sampleOf(word));
        mod.patterns(1);
        MemoryConversion result = convertInMemory(mod.build());
        EXPECT_EQ(result.outcome, MemoryConversion::Outcome::Refused);
        EXPECT_NE(result.reason.find("sample " + std::to_string(number)), std::string::npos)
            << result.reason;
        EXPECT_NE(result.reason.find("65534"), std::string::npos) << result.reason;
        EXPECT_TRUE(result.kv.empty());
        EXPECT_TRUE(result.positions.empty());
    }
}

// Loop words are not bounded: the offsets are worked in 32 bits and written as their
// low 16 bits, so a module with a wild loop still converts.
TEST(ModuleLimits, LoopWordsOf0x8000OrMoreConvertWithLow16Offsets) {
    MemoryConversion result = convertInMemory(
        ModBuilder()
            .sample(1, looping(sampleOf(500), 0xC000, 0x8000))
            .build());
    ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;
    auto walk = walkChunks(result.kv);
    ASSERT_EQ(walk.error, "");
    ASSERT_EQ(walk.chunks.size(), 3u);
    std::size_t at = walk.chunks[1].offset;
    EXPECT_EQ(le16(result.kv, at + 12), 0);       // start: 1000 - 98304 - 65536, raised to 0
    EXPECT_EQ(le16(result.kv, at + 14), 0x83E8);  // end: 1000 - 98304 = -97304
}

// A pattern number is one byte: 256 patterns fit, 257 do not, and the refusal comes
// before anything is written or drawn.
TEST(ModuleLimits, MoreThan256PatternsRefusesBeforeAnyByteIsWritten) {
    std::vector<std::uint8_t> image = ModBuilder().patterns(257).build();
    MemoryConversion result = convertInMemory(image);
    EXPECT_EQ(result.outcome, MemoryConversion::Outcome::Refused);
    EXPECT_NE(result.reason.find("257"), std::string::npos) << result.reason;
    EXPECT_NE(result.reason.find("256"), std::string::npos) << result.reason;
    EXPECT_TRUE(result.kv.empty());
    EXPECT_TRUE(result.positions.empty());
}

TEST(ModuleLimits, Exactly256PatternsConvertNumbered0To255) {
    MemoryConversion result = convertInMemory(ModBuilder().patterns(256).build());
    ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;
    auto walk = walkChunks(result.kv);
    ASSERT_EQ(walk.error, "");
    ASSERT_EQ(walk.chunks.size(), 1u + 256 + 1);
    for (std::size_t n = 0; n < 256; ++n) {
        const auto& chunk = walk.chunks[1 + n];
        ASSERT_EQ(chunk.type, 3);
        ASSERT_EQ(static_cast<std::size_t>(result.kv[chunk.offset + 9]), n) << "pattern chunk " << n;
    }
    EXPECT_EQ(result.positions.size(), 64u + 256);
}

}  // namespace
