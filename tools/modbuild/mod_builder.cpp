// tools/modbuild: MOD images written field by field, for the tests, the benchmarks, the
// fuzz seeds and the demo module.

#include "modbuild/mod_builder.h"

#include <algorithm>
#include <stdexcept>

namespace {

// 20 bytes of title, 31 sample records of 30, the song length and one more byte, 128 orders and
// the 4-byte tag: 20 + 930 + 2 + 128 + 4.
constexpr std::size_t HEADER_SIZE = 1084;

// High byte first. Overwrites two bytes in place, so `out` must already reach past `at + 1`.
void putWordBE(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t word) {
    out[at] = static_cast<std::uint8_t>(word >> 8);
    out[at + 1] = static_cast<std::uint8_t>(word & 0xFF);
}

}  // namespace

ModBuilder::ModBuilder() = default;

ModBuilder& ModBuilder::title(const std::string& text) {
    title_ = text;
    return *this;
}

ModBuilder& ModBuilder::tag(const std::string& fourBytes) {
    tag_ = fourBytes;
    return *this;
}

ModBuilder& ModBuilder::sample(int number, ModSample sample) {
    if (number < 1 || number > 31) throw std::out_of_range("sample number");
    // Indexed by the number itself, so slot 0 stays unused and build() starts at 1.
    samples_[static_cast<std::size_t>(number)] = std::move(sample);
    return *this;
}

ModBuilder& ModBuilder::orders(const std::vector<int>& entries) {
    orders_ = entries;
    return *this;
}

ModBuilder& ModBuilder::songLength(int length) {
    songLength_ = length;
    return *this;
}

ModBuilder& ModBuilder::patterns(int count) {
    // Grows only: a smaller count leaves the patterns and their cells alone, and added ones start
    // as all zeros, which are empty cells.
    if (count > static_cast<int>(patterns_.size())) patterns_.resize(static_cast<std::size_t>(count), {});
    return *this;
}

ModBuilder& ModBuilder::cell(int pattern, int row, int channel, ModCell cell) {
    if (row < 0 || row > 63 || channel < 1 || channel > 4) throw std::out_of_range("cell");
    // Must come before the copy below, which indexes patterns_; any skipped lower patterns come
    // into being empty.
    patterns(pattern + 1);
    auto bytes = encodeCell(cell);
    // A row is four cells of 4 bytes: row 2, channel 3 lands at 2 * 16 + 2 * 4 = 40.
    std::size_t at = static_cast<std::size_t>(row * 16 + (channel - 1) * 4);
    std::copy(bytes.begin(), bytes.end(), patterns_[static_cast<std::size_t>(pattern)].begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
}

ModBuilder& ModBuilder::trailing(std::vector<std::uint8_t> bytes) {
    trailing_ = std::move(bytes);
    return *this;
}

// The instrument is split, its high nibble sharing byte 0 with the period's top four bits, its low
// nibble sharing byte 2 with the effect. Period 428 (0x1AC), instrument 1, effect 12, param 40
// gives 01 AC 1C 28. Bits beyond a field's range are dropped.
std::array<std::uint8_t, 4> ModBuilder::encodeCell(const ModCell& cell) {
    return {static_cast<std::uint8_t>((cell.instrument & 0xF0) | ((cell.period >> 8) & 0x0F)),
            static_cast<std::uint8_t>(cell.period & 0xFF),
            static_cast<std::uint8_t>(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F)),
            static_cast<std::uint8_t>(cell.param & 0xFF)};
}

std::vector<std::uint8_t> ModBuilder::build() const {
    std::vector<std::uint8_t> out(HEADER_SIZE, 0);
    std::copy_n(title_.begin(), std::min<std::size_t>(title_.size(), 20), out.begin());
    for (std::size_t n = 1; n <= 31; ++n) {
        const ModSample& s = samples_[n];
        // Records follow the title, so sample 2 starts at 50.
        std::size_t at = 20 + 30 * (n - 1);
        std::copy_n(s.name.begin(), std::min<std::size_t>(s.name.size(), 22), out.begin() + static_cast<std::ptrdiff_t>(at));
        putWordBE(out, at + 22, s.lengthWords);
        out[at + 24] = s.finetune;
        out[at + 25] = s.volume;
        putWordBE(out, at + 26, s.loopStartWords);
        putWordBE(out, at + 28, s.loopLengthWords);
    }
    // A negative songLength_ means no override; 0 is a real override.
    out[950] = static_cast<std::uint8_t>(songLength_ >= 0 ? songLength_ : static_cast<int>(orders_.size()));
    out[951] = 127;
    for (std::size_t i = 0; i < std::min<std::size_t>(orders_.size(), 128); ++i) {
        out[952 + i] = static_cast<std::uint8_t>(orders_[i]);
    }
    std::copy_n(tag_.begin(), std::min<std::size_t>(tag_.size(), 4), out.begin() + 1080);
    // `out` is exactly the header here, so pattern 0 starts at 1084.
    for (const auto& pattern : patterns_) out.insert(out.end(), pattern.begin(), pattern.end());
    for (std::size_t n = 1; n <= 31; ++n) {
        const ModSample& s = samples_[n];
        std::size_t length = 2u * s.lengthWords;
        std::size_t copied = std::min(length, s.data.size());
        out.insert(out.end(), s.data.begin(), s.data.begin() + static_cast<std::ptrdiff_t>(copied));
        // Keeps the next sample at the offset the declared lengths imply: 500 words with 300 bytes
        // of data get 700 zeros.
        out.insert(out.end(), length - copied, 0);
    }
    out.insert(out.end(), trailing_.begin(), trailing_.end());
    return out;
}
