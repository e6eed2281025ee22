#pragma once
// ModSampleSpec values without designated initializers, which the warning set flags for
// every member left out.
#include <cstdint>
#include <utility>
#include <vector>

#include "modbuild/mod_builder.h"

namespace coretest {

inline ModSampleSpec sampleOf(std::uint16_t lengthWords, std::uint8_t volume = 64) {
    ModSampleSpec spec;
    spec.lengthWords = lengthWords;
    spec.volume = volume;
    return spec;
}

inline ModSampleSpec looping(ModSampleSpec spec, std::uint16_t startWords, std::uint16_t lengthWords) {
    spec.loopStartWords = startWords;
    spec.loopLengthWords = lengthWords;
    return spec;
}

inline ModSampleSpec holding(ModSampleSpec spec, std::vector<std::uint8_t> data) {
    spec.data = std::move(data);
    return spec;
}

}  // namespace coretest
