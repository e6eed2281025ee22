// Both forms of the reversal, whichever one this machine's conversions take: every length
// around the vector and word steps, at every offset a sample can start at in a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kvformat/kv_format.h"
#include "kvout/byte_reversal.h"

namespace {

using Reversal = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

void expectReversesEveryLength(Reversal reverse) {
    std::vector<std::uint8_t> in(MAX_SAMPLE_LENGTH + 64);
    for (std::size_t k = 0; k < in.size(); ++k) in[k] = static_cast<std::uint8_t>(k * 7 + k / 251);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 100; ++n) lengths.push_back(n);
    for (std::size_t n : {255u, 256u, 257u, 4095u, 65533u}) lengths.push_back(n);
    lengths.push_back(MAX_SAMPLE_LENGTH);
    for (std::size_t offset : {0u, 1u, 3u, 31u}) {
        for (std::size_t n : lengths) {
            std::vector<std::uint8_t> expected(n + 2, 0xA5);
            std::reverse_copy(in.begin() + static_cast<std::ptrdiff_t>(offset),
                              in.begin() + static_cast<std::ptrdiff_t>(offset + n), expected.begin() + 1);
            std::vector<std::uint8_t> out(n + 2, 0xA5);
            reverse(in.data() + offset, out.data() + 1, n);
            ASSERT_EQ(out, expected) << "length " << n << " at offset " << offset;
        }
    }
}

TEST(ByteReversal, TheFormThisMachineTakesReversesEveryLengthAndTouchesNothingElse) {
    expectReversesEveryLength(reverseBytes);
}

TEST(ByteReversal, ThePlainFormReversesEveryLengthAndTouchesNothingElse) {
    expectReversesEveryLength(reverseBytesPlain);
}

}  // namespace
