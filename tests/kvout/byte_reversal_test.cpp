// Both forms of the reversal, whichever one this machine's conversions take: every length
// around the vector and word steps, at every offset a sample can start at in a buffer. And
// the choice itself: AVX2 exactly where the processor has it, as the compiler's own check
// (which asks more than the converter does) says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "kvformat/kv_format.h"
#include "kvout/byte_reversal.h"

namespace {

using Reversal = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t);

// Bytes that differ from their neighbours, a little longer than the longest sample.
std::vector<std::uint8_t> patternedBytes() {
    std::vector<std::uint8_t> in(MAX_SAMPLE_LENGTH + 64);
    for (std::size_t k = 0; k < in.size(); ++k) in[k] = static_cast<std::uint8_t>(k * 7 + k / 251);
    return in;
}

// Every length up to `shortest`, those around the vector widths' multiples, the longest.
std::vector<std::size_t> lengthsUpTo(std::size_t shortest) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= shortest; ++n) lengths.push_back(n);
    for (std::size_t n : {255u, 256u, 257u, 4095u, 65533u}) lengths.push_back(n);
    lengths.push_back(MAX_SAMPLE_LENGTH);
    return lengths;
}

void expectReversesEveryLength(Reversal reverse) {
    std::vector<std::uint8_t> in = patternedBytes();
    std::vector<std::size_t> lengths = lengthsUpTo(100);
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

// In place, as a sample is reversed in the output stage: the same lengths and offsets,
// and the bytes around the block left alone.
void expectReversesEveryLengthInPlace() {
    std::vector<std::uint8_t> in = patternedBytes();
    std::vector<std::size_t> lengths = lengthsUpTo(140);
    for (std::size_t offset : {0u, 1u, 3u, 31u}) {
        for (std::size_t n : lengths) {
            std::vector<std::uint8_t> expected(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n + offset + 1));
            std::reverse(expected.begin() + static_cast<std::ptrdiff_t>(offset),
                         expected.begin() + static_cast<std::ptrdiff_t>(offset + n));
            std::vector<std::uint8_t> data(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n + offset + 1));
            reverseBytesInPlace(data.data() + offset, n);
            ASSERT_EQ(data, expected) << "in place, length " << n << " at offset " << offset;
        }
    }
}

bool processorHasAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Puts the form the conversions take back when a test that set another one ends.
class ReversalFormGuard {
public:
    ReversalFormGuard() : saved_(reversalForm()) {}
    ~ReversalFormGuard() { setReversalForm(saved_); }
    ReversalFormGuard(const ReversalFormGuard&) = delete;
    ReversalFormGuard& operator=(const ReversalFormGuard&) = delete;

private:
    ReversalForm saved_;
};

TEST(ByteReversal, AVX2IsTakenExactlyWhereTheProcessorHasIt) {
    bool avx2 = processorHasAvx2();
    EXPECT_EQ(reversalForm(), avx2 ? ReversalForm::Avx2 : ReversalForm::Plain);
    ReversalFormGuard guard;
    EXPECT_EQ(setReversalForm(ReversalForm::Avx2), avx2) << "a form the processor cannot run was taken";
    EXPECT_EQ(reversalForm(), avx2 ? ReversalForm::Avx2 : ReversalForm::Plain);
}

TEST(ByteReversal, BothFormsReverseEveryLengthAndTouchNothingElse) {
    ReversalFormGuard guard;
    for (ReversalForm form : {ReversalForm::Plain, ReversalForm::Avx2}) {
        bool plain = form == ReversalForm::Plain;
        SCOPED_TRACE(plain ? "plain" : "AVX2");
        if (!setReversalForm(form)) {
            ASSERT_FALSE(plain) << "the plain form runs everywhere";
            std::cout << "no AVX2 on this processor: its form is not checked here\n";
            continue;
        }
        ASSERT_EQ(reversalForm(), form);
        expectReversesEveryLength(reverseBytes);
        expectReversesEveryLengthInPlace();
    }
}

}  // namespace
