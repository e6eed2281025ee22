/*
 * Builds synthetic MOD images for the benchmarks from a pattern count, a list of sample lengths
 * and a seed. The public functions settle those inputs, then makeModule draws samples, patterns
 * and the order list, in that sequence, into a ModBuilder whose build() gives the bytes. One
 * Random is passed by reference through all the steps, so an added, dropped or moved draw changes
 * what is drawn after it.
 */
#include "bench/module_generator.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "modbuild/mod_builder.h"

namespace {

// 20 bytes of title, 31 sample headers of 30, 2 single bytes, 128 orders and a 4-byte tag.
constexpr std::size_t HEADER_BYTES = 1084;
constexpr std::size_t PATTERN_BYTES = 1024;
constexpr std::size_t MAX_SAMPLE_BYTES = 65534;
constexpr int MAX_PATTERN_COUNT = 256;
constexpr int SAMPLE_SLOTS = 31;
constexpr int ROWS = 64;
constexpr int CHANNELS = 4;
// Being odd, it gives every variant a different seed modulo 2^64; variant 0 keeps the base seed.
constexpr std::uint64_t VARIANT_STEP = 0x100000001B3ull;

// Share of the largest module taken by its patterns; the sized modules keep it.
constexpr double PATTERN_SHARE = (256.0 * 1024.0) / static_cast<double>(LARGEST_MODULE_BYTES);

// Fixed-seed generator whose sequence does not depend on the standard library's
// distributions, so that every build makes the same modules.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. The bound must be positive: zero would divide by zero, and a negative
    // one would become a huge unsigned number.
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

// Three octaves of the usual period table, C-1 to B-3.
constexpr std::array<int, 36> PERIODS = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// The gap between two thresholds is a branch's percentage: 65 to 73 makes 8 % pitch slides. Only
// effect and param are replaced, so a note keeps its period and instrument.
ModCell makeEffect(Random& random, ModCell cell) {
    int roll = random.below(100);
    if (roll < 45) {
        // no effect, now and then an arpeggio
        if (random.chance(15)) cell.param = (1 + random.below(7)) << 4 | random.below(8);
    } else if (roll < 55) {
        cell.effect = 0xA;  // volume slide
        cell.param = random.chance(50) ? (1 + random.below(8)) << 4 : 1 + random.below(8);
    } else if (roll < 65) {
        cell.effect = 0xC;  // set volume
        cell.param = random.below(65);
    } else if (roll < 73) {
        cell.effect = random.chance(50) ? 0x1 : 0x2;  // pitch slide
        cell.param = 1 + random.below(16);
    } else if (roll < 79) {
        cell.effect = 0x3;  // tone portamento
        // Param 0 continues the slide at the channel's earlier speed; otherwise the speed is 4 to
        // 35.
        cell.param = random.chance(40) ? 0 : 4 + random.below(32);
    } else if (roll < 87) {
        cell.effect = 0x4;  // vibrato
        cell.param = (1 + random.below(15)) << 4 | (1 + random.below(15));
    } else if (roll < 90) {
        cell.effect = random.chance(50) ? 0x5 : 0x6;
        cell.param = 1 + random.below(15);
    } else if (roll < 93) {
        cell.effect = 0x9;  // sample offset
        cell.param = random.below(64);
    } else if (roll < 97) {
        cell.effect = 0xE;  // extended: fine slides, retrigger, note cut
        // The high digit picks any of the sixteen sub-commands, so pattern loop (6) and pattern
        // delay (E) turn up too.
        cell.param = (random.below(16) << 4) | random.below(16);
    } else {
        cell.effect = 0x7;  // tremolo
        cell.param = 0x44;
    }
    return cell;
}

// Of the cells, about 40 % stay empty, 40 % get a note and 20 % an effect alone. Patterns and rows
// count from 0, channels and instruments from 1; sampleCount must be at least 1.
void fillPattern(ModBuilder& mod, Random& random, int pattern, int sampleCount) {
    for (int channel = 1; channel <= CHANNELS; ++channel) {
        int instrument = 1 + random.below(sampleCount);
        for (int row = 0; row < ROWS; ++row) {
            ModCell cell;
            int roll = random.below(100);
            if (roll < 40) {
                continue;  // rest
            } else if (roll < 80) {
                cell.period = PERIODS[static_cast<std::size_t>(random.below(static_cast<int>(PERIODS.size())))];
                if (random.chance(25)) instrument = 1 + random.below(sampleCount);
                // A note without an instrument number plays on with the channel's current one. An
                // instrument just changed above then waits for the next note that names it.
                if (random.chance(85)) cell.instrument = instrument;
                cell = makeEffect(random, cell);
            } else {
                cell = makeEffect(random, cell);  // an effect that goes on without a new note
                // Effect 0 with param 0 is an empty cell, which makeEffect returns about 38 % of
                // the time (45 % x 85 %); a volume slide down by 1 takes its place.
                if (cell.effect == 0 && cell.param == 0) {
                    cell.effect = 0xA;
                    cell.param = 0x01;
                }
            }
            mod.cell(pattern, row, channel, cell);
        }
    }
    // Speed at the top of some patterns, a break near the end of others.
    if (random.chance(30)) mod.cell(pattern, 0, 4, {.period = 0, .instrument = 0, .effect = 0xF, .param = 3 + random.below(4)});
    if (random.chance(15)) mod.cell(pattern, 48 + random.below(16), 3, {.period = 0, .instrument = 0, .effect = 0xD, .param = 0});
}

std::vector<std::uint8_t> makeSampleData(Random& random, std::size_t length) {
    std::vector<std::uint8_t> data(length);
    double step = 2.0 * 3.14159265358979 / static_cast<double>(8 + random.below(120));
    // The added 1000 keeps short samples from fading too far: the amplitude ends near 37 after
    // 65,534 bytes, but near 53 after 1,800.
    double decay = 1.0 - 1.0 / (static_cast<double>(length) + 1000.0);
    double amplitude = 100.0;
    for (std::size_t i = 0; i < length; ++i) {
        double value = amplitude * std::sin(step * static_cast<double>(i)) + static_cast<double>(random.below(9) - 4);
        amplitude *= decay;
        data[i] = static_cast<std::uint8_t>(static_cast<std::int8_t>(std::lround(std::clamp(value, -128.0, 127.0))));
    }
    return data;
}

void addSample(ModBuilder& mod, Random& random, int number, std::size_t length) {
    length &= ~std::size_t{1};  // lengths are counted in words
    ModSample sample;
    sample.lengthWords = static_cast<std::uint16_t>(length / 2);
    sample.volume = static_cast<std::uint8_t>(32 + random.below(33));
    if (length >= 512 && random.chance(50)) {
        // Counted in words, with the loop running to the sample's end: 12,000 bytes and a roll of
        // 25 give start 1500 and length 4500, together the 6000 words.
        std::size_t loopStart = (length / 2) * static_cast<std::size_t>(random.below(50)) / 100;
        sample.loopStartWords = static_cast<std::uint16_t>(loopStart);
        sample.loopLengthWords = static_cast<std::uint16_t>(length / 2 - loopStart);
    }
    sample.data = makeSampleData(random, length);
    sample.name = "sample " + std::to_string(number);
    mod.sample(number, std::move(sample));
}

std::vector<std::uint8_t> makeModule(int patternCount, const std::vector<std::size_t>& sampleLengths,
                                     std::uint64_t seed) {
    Random random(seed);
    ModBuilder mod;
    mod.title("kavrin bench");
    // At least 1 even without samples, because fillPattern draws instruments below this number.
    int sampleCount = std::max(1, static_cast<int>(sampleLengths.size()));
    for (std::size_t i = 0; i < sampleLengths.size(); ++i) {
        addSample(mod, random, static_cast<int>(i) + 1, sampleLengths[i]);
    }
    for (int p = 0; p < patternCount; ++p) fillPattern(mod, random, p, sampleCount);
    mod.patterns(patternCount);
    std::vector<int> orders;
    // Each pattern is listed once in order, then random repeats follow, up to the format's 128
    // positions. 20 patterns give 40 positions; of 256 patterns only 0 to 127 are listed.
    for (int i = 0; i < std::min(128, 2 * patternCount); ++i) orders.push_back(i < patternCount ? i : random.below(patternCount));
    mod.orders(orders);
    return mod.build();
}

}  // namespace

std::vector<std::uint8_t> makeTypicalModule(std::uint64_t variant) {
    // Drums short, pads and basses long: fifteen samples, 102,400 bytes in all.
    std::vector<std::size_t> lengths = {2200, 3100, 1800, 4200, 12000, 9600, 6400, 15000,
                                        7200, 5600, 3000, 8800, 10400, 6000, 0};
    std::size_t used = 0;
    for (std::size_t length : lengths) used += length;
    // The other fourteen add up to 95,300, leaving 7,100. Their sum must stay below 102,400, or
    // this unsigned subtraction wraps.
    lengths.back() = 102400 - used;
    return makeModule(20, lengths, 0x4B41565249ull + VARIANT_STEP * variant);
}

std::vector<std::uint8_t> makeLargestModule(std::uint64_t variant) {
    return makeModule(MAX_PATTERN_COUNT, std::vector<std::size_t>(SAMPLE_SLOTS, MAX_SAMPLE_BYTES),
                      0x4C41524745ull + VARIANT_STEP * variant);
}

std::vector<std::uint8_t> makeSizedModule(std::size_t totalBytes, std::uint64_t variant) {
    if (totalBytes >= LARGEST_MODULE_BYTES) return makeLargestModule(variant);
    totalBytes = std::max<std::size_t>(totalBytes, HEADER_BYTES + PATTERN_BYTES + 1024);
    // For 35,856 bytes this gives 4 patterns and leaves 30,676 bytes for samples. Near the minimum
    // size it rounds to 0, which the clamp raises to 1.
    auto patternCount = static_cast<int>(std::lround(static_cast<double>(totalBytes) * PATTERN_SHARE / PATTERN_BYTES));
    patternCount = std::clamp(patternCount, 1, MAX_PATTERN_COUNT);
    std::size_t sampleBytes = totalBytes - HEADER_BYTES - PATTERN_BYTES * static_cast<std::size_t>(patternCount);
    // Samples of a few kilobytes each where there is room, as many as fit the 31 slots.
    std::size_t count = std::clamp<std::size_t>(sampleBytes / 4096, 1, SAMPLE_SLOTS);
    count = std::max(count, (sampleBytes + MAX_SAMPLE_BYTES - 1) / MAX_SAMPLE_BYTES);
    std::vector<std::size_t> lengths(count, sampleBytes / count);
    // The last sample takes the remainder: 30,676 bytes over 7 samples make six of 4,382 and one
    // of 4,384. The remainder can push it past the limit, hence the cap below. Since addSample
    // drops odd bytes, the module may come out a few bytes short of totalBytes.
    lengths.back() += sampleBytes - (sampleBytes / count) * count;
    for (std::size_t& length : lengths) length = std::min(length, MAX_SAMPLE_BYTES);
    return makeModule(patternCount, lengths, (0x53495A4544ull ^ totalBytes) + VARIANT_STEP * variant);
}
