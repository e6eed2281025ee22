#pragma once
// What converting a MOD module would drop or change, so that a musician can fix the song
// before converting it. The module is read by the converter's own reader and its cells
// run through the converter's own translator: nothing here decides on its own what the
// conversion keeps.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kvinfo/text_style.h"

struct ModReport {
    bool isModule = false;     // false: no "M.K." or "FLT4" tag, nothing else was looked at
    bool dropsSomething = false;
    std::string text;
};

ModReport reportModule(const std::string& name, std::span<const std::uint8_t> image,
                       const TextStyle& style);
