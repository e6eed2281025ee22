#include "common/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define KAVRIN_ASK_CPUID 1
#endif

namespace {

#ifdef KAVRIN_ASK_CPUID
// Three cpuid instructions (the highest leaf, leaf 1, leaf 7) and one xgetbv; the
// run-time's own check (__builtin_cpu_supports) asks many more.
__attribute__((target("xsave"))) CpuFeatures askProcessor() {
    constexpr unsigned OSXSAVE = 1u << 27, AVX = 1u << 28;  // leaf 1, ecx
    constexpr unsigned AVX2 = 1u << 5, AVX512F = 1u << 16, AVX512DQ = 1u << 17, AVX512BW = 1u << 30,
                       AVX512VL = 1u << 31;  // leaf 7, ebx
    constexpr unsigned AVX512VBMI2 = 1u << 6;  // leaf 7, ecx
    constexpr unsigned long long SSE_AVX = 0x06, OPMASK_ZMM = 0xE0;  // XCR0: the registers saved
    CpuFeatures features;
    if (__get_cpuid_max(0, nullptr) < 7) return features;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    if ((ecx & (OSXSAVE | AVX)) != (OSXSAVE | AVX)) return features;
    auto saved = static_cast<unsigned long long>(_xgetbv(0));
    if ((saved & SSE_AVX) != SSE_AVX) return features;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    features.avx2 = (ebx & AVX2) != 0;
    constexpr unsigned AVX512 = AVX512F | AVX512DQ | AVX512BW | AVX512VL;
    features.avx512Rows = (ebx & AVX512) == AVX512 && (ecx & AVX512VBMI2) != 0 &&
                          (saved & OPMASK_ZMM) == OPMASK_ZMM;
    return features;
}
#else
CpuFeatures askProcessor() { return {}; }
#endif

}  // namespace

const CpuFeatures& cpuFeatures() {
    static const CpuFeatures features = askProcessor();
    return features;
}
