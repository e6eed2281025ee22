#pragma once
// Shorthands for the samples the core tests build, one property at a time.
#include <cstdint>
#include <utility>
#include <vector>

#include "modbuild/mod_builder.h"

namespace coretest {

inline ModSample sampleOf(std::uint16_t lengthWords, std::uint8_t volume = 64) {
    ModSample sample;
    sample.lengthWords = lengthWords;
    sample.volume = volume;
    return sample;
}

inline ModSample looping(ModSample sample, std::uint16_t startWords, std::uint16_t lengthWords) {
    sample.loopStartWords = startWords;
    sample.loopLengthWords = lengthWords;
    return sample;
}

inline ModSample holding(ModSample sample, std::vector<std::uint8_t> data) {
    sample.data = std::move(data);
    return sample;
}

}  // namespace coretest
