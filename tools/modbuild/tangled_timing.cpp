// tools/modbuild: the modules whose timing is hardest to follow.

#include "modbuild/tangled_timing.h"

#include "modbuild/mod_builder.h"

namespace {

constexpr int POSITIONS = 128;
constexpr int ROWS = 64;
constexpr int EXTENDED = 0xE;
// The command sits in the high four bits of the parameter and its count is added in the low four,
// so LOOP + 15 gives 0x6F; a count above 15 would spill into the command.
constexpr int LOOP = 0x60;
constexpr int DELAY = 0xE0;

ModBuilder withSample() {
    ModBuilder mod;
    mod.sample(1, {.lengthWords = 16, .volume = 64, .loopStartWords = 0, .loopLengthWords = 16,
                   .data = std::vector<std::uint8_t>(32, 64)});
    return mod;
}

}  // namespace

std::vector<std::uint8_t> nestedLoopsModule() {
    ModBuilder mod = withSample();
    for (int channel = 1; channel <= 4; ++channel) {
        mod.cell(0, 0, channel, {.period = 428, .instrument = 1, .effect = EXTENDED, .param = LOOP});
        // The channel number doubles as the row, so the loop ends fall on rows 1 to 4, one channel
        // each. With 16 passes per loop, the four counts make 16 * 16 * 16 * 16 = 65536
        // combinations.
        mod.cell(0, channel, channel, {.effect = EXTENDED, .param = LOOP + 15});
    }
    mod.orders({0});
    return mod.build();
}

std::vector<std::uint8_t> stepHeavyLoopsModule() {
    ModBuilder mod = withSample();
    for (int channel = 1; channel <= 4; ++channel) {
        mod.cell(0, 0, channel, {.effect = EXTENDED, .param = LOOP});
        // Rows 60 to 63, the last four, so the innermost loop already spans rows 0 to 60.
        mod.cell(0, 59 + channel, channel, {.effect = EXTENDED, .param = LOOP + 15});
    }
    // Stops before row 60, where channel 1 holds its loop end: a second cell there would clash
    // with it.
    for (int row = 1; row < 60; ++row) mod.cell(0, row, 1, {.effect = 0xF, .param = 6});
    mod.orders({0});
    return mod.build();
}

std::vector<std::uint8_t> missingSkipChainModule() {
    ModBuilder mod = withSample();
    for (int channel = 1; channel <= 4; ++channel) {
        mod.cell(0, 56 + channel, channel, {.period = 428, .instrument = 1, .effect = EXTENDED, .param = LOOP});
        mod.cell(1, channel, channel, {.effect = EXTENDED, .param = LOOP + 15});
    }
    mod.cell(1, 63, 1, {.effect = 0xB, .param = 2});
    // Only patterns 0 and 1 are given cells, so the 200 that fills positions 2 to 127 lies beyond
    // the pattern count.
    std::vector<int> orders{0, 1};
    while (orders.size() < POSITIONS) orders.push_back(200);
    mod.orders(orders);
    return mod.build();
}

std::vector<std::uint8_t> jumpsEveryRowModule() {
    ModBuilder mod = withSample();
    // Each row jumps to the same row of the next position, the last position to the next
    // row of the first: every row of the song is played once, each a step of its own.
    for (int pattern = 0; pattern < POSITIONS; ++pattern) {
        for (int row = 0; row < ROWS; ++row) {
            // From the last position, row 5 leads to row 6 of position 0, and row 63 wraps to row
            // 0, closing the circle.
            int target = pattern == POSITIONS - 1 ? (row + 1) % ROWS : row;
            mod.cell(pattern, row, 1, {.period = 428, .instrument = 1, .effect = 0xB, .param = (pattern + 1) % POSITIONS});
            // The break parameter holds the row as two decimal digits, one per four bits: row 37
            // becomes 3 * 16 + 7 = 0x37.
            mod.cell(pattern, row, 2, {.effect = 0xD, .param = target / 10 * 16 + target % 10});
        }
    }
    std::vector<int> orders;
    for (int k = 0; k < POSITIONS; ++k) orders.push_back(k);
    mod.orders(orders);
    return mod.build();
}

std::vector<std::uint8_t> delaysEveryRowModule() {
    ModBuilder mod = withSample();
    constexpr int PATTERNS = 64;
    for (int pattern = 0; pattern < PATTERNS; ++pattern) {
        for (int row = 0; row < ROWS; ++row) {
            for (int channel = 1; channel <= 4; ++channel) {
                mod.cell(pattern, row, channel, {.period = channel == 1 ? 428 : 0, .instrument = channel == 1 ? 1 : 0,
                                                 .effect = EXTENDED, .param = DELAY + 15});
            }
        }
    }
    std::vector<int> orders;
    // With 64 patterns for 128 positions, each pattern is played twice.
    for (int k = 0; k < POSITIONS; ++k) orders.push_back(k % PATTERNS);
    mod.orders(orders);
    return mod.build();
}
