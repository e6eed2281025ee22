#pragma once
// Modules for the benchmarks: made, not shipped, so that every run measures the same
// bytes. The content is meant to look like a song a tracker would save: notes from the
// period table, instruments, a mix of effects, rests, and waveforms with loops. The same
// seed always gives the same image; a different `variant` gives another song of the same
// shape, so that a benchmark can go through several without meeting the same bytes twice.
#include <cstddef>
#include <cstdint>
#include <vector>

// About 20 patterns and 100 KB of samples.
std::vector<std::uint8_t> makeTypicalModule(std::uint64_t variant = 0);

// 256 patterns and 31 samples of 65,534 bytes: the largest module the converter takes,
// 2,294,782 bytes.
std::vector<std::uint8_t> makeLargestModule(std::uint64_t variant = 0);

// A module of about `totalBytes` bytes (at least the header, one pattern and a few
// samples; at most the largest module), with patterns and samples in the proportion the
// largest one has, so that the sizes differ in length only, not in mix.
std::vector<std::uint8_t> makeSizedModule(std::size_t totalBytes, std::uint64_t variant = 0);

inline constexpr std::size_t LARGEST_MODULE_BYTES = 1084 + 256 * 1024 + 31 * 65534;
