// lib/kvout: the KV file's writer, the sink it writes through and the transfer of the
// sample data, reversed (this file).

#include "kvout/byte_reversal.h"

#include "common/cpu_features.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KAVRIN_REVERSE_AVX2 1
#endif

namespace {

void reverseBytesPlain(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
void reverseInPlacePlain(std::uint8_t* data, std::size_t count);

// The eight bytes of a word in the opposite order, whatever the machine's byte order.
std::uint64_t reverseWord(std::uint64_t word) {
    word = (word >> 32) | (word << 32);
    word = ((word & 0xFFFF0000FFFF0000ull) >> 16) | ((word & 0x0000FFFF0000FFFFull) << 16);
    return ((word & 0xFF00FF00FF00FF00ull) >> 8) | ((word & 0x00FF00FF00FF00FFull) << 8);
}


#ifdef KAVRIN_REVERSE_AVX2
// 32 bytes a step: the bytes of each 16-byte lane reversed, then the two lanes swapped.
// As fast as memcpy; the x86-64 baseline (SSE2) has no byte shuffle and reaches less
// than half of it, so this is chosen at run time where the processor has AVX2.
__attribute__((target("avx2"))) void reverseBytesAvx2(const std::uint8_t* in, std::uint8_t* out,
                                                     std::size_t count) {
    const __m256i laneReversed = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                                  1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                                  3, 2, 1, 0);
    constexpr int SWAP_LANES = 0x4E;  // 64-bit quarters 2, 3, 0, 1
    std::size_t k = 0;
    for (; k + 32 <= count; k += 32) {
        __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + count - k - 32));
        block = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(block, laneReversed), SWAP_LANES);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), block);
    }
    reverseBytesPlain(in, out + k, count - k);
}

// In place: 32 bytes from each end a step, each reversed and put at the other end.
__attribute__((target("avx2"))) void reverseInPlaceAvx2(std::uint8_t* data, std::size_t count) {
    const __m256i laneReversed = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                                  1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                                  3, 2, 1, 0);
    constexpr int SWAP_LANES = 0x4E;
    std::size_t front = 0;
    std::size_t back = count;
    for (; back - front >= 64; front += 32, back -= 32) {
        auto* low = reinterpret_cast<__m256i*>(data + front);
        auto* high = reinterpret_cast<__m256i*>(data + back - 32);
        __m256i first = _mm256_loadu_si256(low);
        __m256i last = _mm256_loadu_si256(high);
        _mm256_storeu_si256(low, _mm256_permute4x64_epi64(_mm256_shuffle_epi8(last, laneReversed), SWAP_LANES));
        _mm256_storeu_si256(high, _mm256_permute4x64_epi64(_mm256_shuffle_epi8(first, laneReversed), SWAP_LANES));
    }
    reverseInPlacePlain(data + front, back - front);
}

#endif

bool hasAvx2() {
#ifdef KAVRIN_REVERSE_AVX2
    return cpuFeatures().avx2;
#else
    return false;
#endif
}

using Reversal = void (*)(const std::uint8_t* in, std::uint8_t* out, std::size_t count);

Reversal formOf(ReversalForm form) {
#ifdef KAVRIN_REVERSE_AVX2
    if (form == ReversalForm::Avx2) return reverseBytesAvx2;
#endif
    (void)form;
    return reverseBytesPlain;
}

// The one place the form is decided: reverseBytes calls whatever this holds.
Reversal& chosen() {
    static Reversal reversal = formOf(hasAvx2() ? ReversalForm::Avx2 : ReversalForm::Plain);
    return reversal;
}

// The plain form, for every machine: eight bytes a step (a byte loop moves about one a
// cycle, and most of a module is sample bytes), the last few one by one.
void reverseBytesPlain(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, in + count - k - 8, sizeof word);
        word = reverseWord(word);
        std::memcpy(out + k, &word, sizeof word);
    }
    for (; k < count; ++k) out[k] = in[count - 1 - k];
}

// In place, for every machine: a word from each end a step, then the middle byte by byte.
void reverseInPlacePlain(std::uint8_t* data, std::size_t count) {
    std::size_t front = 0;
    std::size_t back = count;
    for (; back - front >= 16; front += 8, back -= 8) {
        std::uint64_t first;
        std::uint64_t last;
        std::memcpy(&first, data + front, sizeof first);
        std::memcpy(&last, data + back - 8, sizeof last);
        first = reverseWord(first);
        last = reverseWord(last);
        std::memcpy(data + front, &last, sizeof last);
        std::memcpy(data + back - 8, &first, sizeof first);
    }
    for (; back - front >= 2; ++front, --back) {
        std::uint8_t byte = data[front];
        data[front] = data[back - 1];
        data[back - 1] = byte;
    }
}

}  // namespace

void reverseBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count) { chosen()(in, out, count); }

void reverseBytesInPlace(std::uint8_t* data, std::size_t count) {
#ifdef KAVRIN_REVERSE_AVX2
    if (reversalForm() == ReversalForm::Avx2) {
        reverseInPlaceAvx2(data, count);
        return;
    }
#endif
    reverseInPlacePlain(data, count);
}

ReversalForm reversalForm() {
    return chosen() == reverseBytesPlain ? ReversalForm::Plain : ReversalForm::Avx2;
}

bool setReversalForm(ReversalForm form) {
    if (form == ReversalForm::Avx2 && !hasAvx2()) return false;
    chosen() = formOf(form);
    return true;
}
