// Every source position the progress line is drawn with, in order: the first drawing past
// the tag, one before each sample header, one after the order chunk, one before each
// pattern, one before each sample with the running total of declared lengths.
#include <gtest/gtest.h>

#include <vector>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "mod_samples.h"

namespace {

using coretest::sampleOf;
using Positions = std::vector<std::int32_t>;

// 1084, then 20, 50, ..., 920 before the 31 sample headers.
Positions throughHeader() {
    Positions positions = {1084};
    for (std::int32_t k = 1; k <= 31; ++k) positions.push_back(20 + 30 * (k - 1));
    return positions;
}

Positions then(Positions positions, std::initializer_list<std::int32_t> more) {
    positions.insert(positions.end(), more);
    return positions;
}

Positions repeated(Positions positions, std::int32_t value, int times) {
    positions.insert(positions.end(), static_cast<std::size_t>(times), value);
    return positions;
}

TEST(ProgressPositions, OnePatternNoSamples2108ByteSource) {
    std::vector<std::uint8_t> image = ModBuilder().patterns(1).build();
    ASSERT_EQ(image.size(), 2108u);
    MemoryConversion result = convertInMemory(image);
    ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;

    Positions expected = repeated(then(throughHeader(), {1084, 1084}), 2108, 31);
    ASSERT_EQ(expected.size(), 64u + 1);
    EXPECT_EQ(result.positions, expected);
}

TEST(ProgressPositions, SampleDrawingsFollowDeclaredLengthsFromPatternEnd) {
    ModBuilder mod;
    mod.patterns(2);  // patterns end at 3132
    mod.sample(1, sampleOf(500));
    mod.sample(3, sampleOf(250));
    MemoryConversion result = convertInMemory(mod.build());
    ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;

    Positions expected =
        repeated(then(throughHeader(), {1084, 1084, 2108, 3132, 4132, 4132}), 4632, 28);
    ASSERT_EQ(expected.size(), 64u + 2);
    EXPECT_EQ(result.positions, expected);
}

// A pattern count of -1 converts no pattern: the sample drawings start at 1084, not at
// 1084 - 1024, and, as the header declares more data than the file holds, run past the
// file's length.
TEST(ProgressPositions, ShortFileDrawsDeclaredPositionsPastItsEnd) {
    std::vector<std::uint8_t> image = ModBuilder()
                                          .sample(1, sampleOf(500))
                                          .sample(2, sampleOf(50))
                                          .build();
    image.resize(1084 + 50);  // (50 - 1100) / 1024 gives -1
    MemoryConversion result = convertInMemory(image);
    ASSERT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;

    Positions expected = repeated(then(throughHeader(), {1084, 1084, 2084}), 2184, 29);
    ASSERT_EQ(expected.size(), 64u);
    EXPECT_EQ(result.positions, expected);
}

}  // namespace
