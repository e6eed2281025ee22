// Any byte string is a module to the converter: it is either not taken, converted or
// refused, and whatever comes out must pass the checks. A check that fails stops the run
// with the finding on standard error, so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "core/convert_module.h"
#include "fuzz/conversion_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> module(data, size);
    MemoryConversion result = convertInMemory(module);
    std::string finding = checkConversion(module, result);
    if (!finding.empty()) {
        std::fprintf(stderr, "kavrin_fuzz: %s\n", finding.c_str());
        __builtin_trap();
    }
    return 0;
}
