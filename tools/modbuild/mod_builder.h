#pragma once
// Writes MOD images for tests, the demo module, the benchmarks and the fuzz seeds, so that
// each states only what it is about. Not part of the program.
//
//   ModBuilder mod;
//   mod.sample(1, {.lengthWords = 500, .volume = 64, .data = bytes});
//   mod.orders({0, 1, 0});
//   mod.cell(0, 0, 1, {.period = 428, .instrument = 1});
//   std::vector<std::uint8_t> image = mod.build();
//
// The pattern count is whatever the highest pattern given a cell (or set with patterns())
// makes it; build() writes the patterns, then each sample's declared data, padded with
// zeros or cut to its declared length.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ModSample {
    std::uint16_t lengthWords = 0;
    std::uint8_t volume = 64;
    std::uint16_t loopStartWords = 0;
    std::uint16_t loopLengthWords = 1;  // 1: no loop
    std::vector<std::uint8_t> data{};   // fewer bytes than declared are padded with 0
    std::uint8_t finetune = 0;
    std::string name{};
};

struct ModCell {
    int period = 0;        // 0..4095
    int instrument = 0;    // 0..255
    int effect = 0;        // 0..15
    int param = 0;         // 0..255
};

// Every field in order, for callers that build many cells.
inline ModCell cellOf(int period, int instrument, int effect = 0, int param = 0) {
    return ModCell{period, instrument, effect, param};
}

class ModBuilder {
public:
    ModBuilder();

    ModBuilder& title(const std::string& text);
    ModBuilder& tag(const std::string& fourBytes);  // "M.K." by default
    ModBuilder& sample(int number, ModSample sample);  // 1..31
    // Song length = entries.size() unless songLength() overrides it.
    ModBuilder& orders(const std::vector<int>& entries);
    ModBuilder& songLength(int length);
    ModBuilder& patterns(int count);  // at least this many patterns
    ModBuilder& cell(int pattern, int row, int channel, ModCell cell);  // channel 1..4
    // Raw bytes appended after the sample data (trailing garbage).
    ModBuilder& trailing(std::vector<std::uint8_t> bytes);

    std::vector<std::uint8_t> build() const;

    // The four bytes of a cell as a MOD file stores them.
    static std::array<std::uint8_t, 4> encodeCell(const ModCell& cell);

private:
    std::string title_;
    std::string tag_ = "M.K.";
    std::array<ModSample, 32> samples_{};
    std::vector<int> orders_;
    int songLength_ = -1;
    std::vector<std::array<std::uint8_t, 1024>> patterns_;
    std::vector<std::uint8_t> trailing_;
};
