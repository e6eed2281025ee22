#pragma once
// ModSampleSpec values without designated initializers, which the warning set flags for
// every member left out.
#include <cstdint>
#include <utility>
#include <vector>

#include "modbuild/mod_builder.h"

namespace coretest {

inline ModSampleSpec sampleOf(std::uint16_t lengthWords, std::uint8_t volume = 64) {
    ModSampleSpec sample;
    sample.lengthWords = lengthWords;
    sample.volume = volume;
    return sample;
}

inline ModSampleSpec looping(ModSampleSpec sample, std::uint16_t startWords, std::uint16_t lengthWords) {
    sample.loopStartWords = startWords;
    sample.loopLengthWords = lengthWords;
    return sample;
}

inline ModSampleSpec holding(ModSampleSpec sample, std::vector<std::uint8_t> data) {
    sample.data = std::move(data);
    return sample;
}

}  // namespace coretest
