// Whole patterns through translatePattern: the global slots that close each row, and the
// memories that cells share across channels, rows and patterns.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "modbuild/mod_builder.h"
#include "patterns/pattern_translator.h"
#include "test_support.h"

namespace {

using coretest::Bytes;
using coretest::bytes;
using coretest::hex;
using coretest::operator+;

// Cells written as row, channel and fields become a raw 1024-byte pattern through patternOf, a
// PatternTranslator turns that into a payload, and rowBytes cuts out the stretch to compare. Each
// tail case gets a new translator, so nothing remembered carries over from another case; the
// memory tests rely on one translator's state instead, so the order of cells, rows and calls
// decides their result. In the expected payloads a slot is either the single byte 0 or six bytes,
// and a row has eight of them: one for each channel, then four that close the row.
struct PlacedCell {
    int row;
    int channel;
    ModCell cell;
};

// Places that no cell names stay zero, and a later cell for the same place replaces the earlier
// one.
std::array<std::uint8_t, 1024> patternOf(const std::vector<PlacedCell>& cells) {
    std::array<std::uint8_t, 1024> pattern{};
    for (const PlacedCell& placed : cells) {
        auto encoded = ModBuilder::encodeCell(placed.cell);
        // Rows count from 0 but channels from 1: row 1, channel 3 lands at 1 * 16 + 2 * 4 = 24.
        // Nothing checks the range, so keep rows within 0..63 and channels within 1..4.
        auto at = static_cast<std::size_t>(placed.row * 16 + (placed.channel - 1) * 4);
        for (std::size_t i = 0; i < 4; ++i) pattern[at + i] = encoded[i];
    }
    return pattern;
}

// The caller must keep from + count within the payload, because subspan does not check it.
Bytes rowBytes(std::span<const std::uint8_t> payload, std::size_t from, std::size_t count) {
    auto part = payload.subspan(from, count);
    return {part.begin(), part.end()};
}

// 64 rows of eight one-byte empty slots make 64 * 8 = 512 bytes.
TEST(PatternRows, ZeroPatternGives512EmptySlots) {
    ModHeader header;
    PatternTranslator translator(header);
    std::array<std::uint8_t, 1024> zeros{};
    auto payload = translator.translatePattern(zeros.data());
    EXPECT_EQ(hex(payload), hex(Bytes(512, 0)));
}

struct TailCase {
    std::string name;
    std::vector<PlacedCell> row0;  // channel slots all come out empty
    // The four closing slots with their filler written out: one six-byte slot is followed by 3
    // zero bytes, two are followed by 2.
    Bytes tail;
};

// GoogleTest finds this overload through the namespace of TailCase and prints a failing case by
// its name instead of its raw bytes.
void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

class RowTail : public testing::TestWithParam<TailCase> {};

TEST_P(RowTail, SpeedBeforeBreakThenEmptiesToFourSlots) {
    const TailCase& c = GetParam();
    ModHeader header;
    PatternTranslator translator(header);
    auto pattern = patternOf(c.row0);
    auto payload = translator.translatePattern(pattern.data());

    Bytes expectedRow0 = Bytes(4, 0) + c.tail;
    // A lone break gives 4 + 9 + 63 * 8 = 517 bytes. The check has to stop the test on failure,
    // since the rowBytes calls below need a payload of this length.
    ASSERT_EQ(payload.size(), expectedRow0.size() + 63 * 8) << "rows 1..63 must stay empty";
    EXPECT_EQ(hex(rowBytes(payload, 0, expectedRow0.size())), hex(expectedRow0));
    // The flags belong to row 0 only.
    EXPECT_EQ(hex(rowBytes(payload, expectedRow0.size(), 8)), hex(Bytes(8, 0)));
}

// Bytes 2 and 3 hold the value low byte first: 0x03C0 = 960, which is speed 6 * 160. In the same
// way speed 3 gives 480 = 0x01E0 and speed 31 gives 4960 = 0x1360.
const Bytes SPEED_960 = bytes({8, 0, 0xC0, 0x03, 0, 0});
const Bytes BREAK = bytes({6, 0, 0, 0, 0, 0});

INSTANTIATE_TEST_SUITE_P(
    Cases, RowTail,
    testing::Values(
        TailCase{"NothingGivesFourEmptySlots", {}, Bytes(4, 0)},
        TailCase{"BreakAloneIgnoresTargetRow", {{0, 1, {0, 0, 13, 0x10}}}, BREAK + Bytes(3, 0)},
        TailCase{"SpeedAlone", {{0, 1, {0, 0, 15, 6}}}, SPEED_960 + Bytes(3, 0)},
        TailCase{"Speed1Gives160", {{0, 1, {0, 0, 15, 1}}},
                 bytes({8, 0, 0xA0, 0x00, 0, 0}) + Bytes(3, 0)},
        TailCase{"Speed31Gives4960", {{0, 1, {0, 0, 15, 31}}},
                 bytes({8, 0, 0x60, 0x13, 0, 0}) + Bytes(3, 0)},
        TailCase{"SpeedOnChannel2AndBreakOnChannel4",
                 {{0, 2, {0, 0, 15, 6}}, {0, 4, {0, 0, 13, 0}}}, SPEED_960 + BREAK + Bytes(2, 0)},
        TailCase{"BreakOnEarlierChannelStillComesAfterSpeed",
                 {{0, 1, {0, 0, 13, 0}}, {0, 3, {0, 0, 15, 6}}}, SPEED_960 + BREAK + Bytes(2, 0)},
        TailCase{"LastValidSpeedOfTheRowWins",
                 {{0, 1, {0, 0, 15, 6}}, {0, 3, {0, 0, 15, 3}}},
                 bytes({8, 0, 0xE0, 0x01, 0, 0}) + Bytes(3, 0)},
        TailCase{"TempoParameterDoesNotCancelEarlierSpeed",
                 {{0, 1, {0, 0, 15, 6}}, {0, 2, {0, 0, 15, 0x40}}}, SPEED_960 + Bytes(3, 0)},
        TailCase{"SeveralBreaksGiveOneBreak",
                 {{0, 1, {0, 0, 13, 0}}, {0, 2, {0, 0, 13, 1}}, {0, 3, {0, 0, 13, 2}},
                  {0, 4, {0, 0, 13, 3}}},
                 BREAK + Bytes(3, 0)}),
    [](const testing::TestParamInfo<TailCase>& p) { return p.param.name; });

TEST(PatternMemories, FrequencyAndPortaSpeedAreSharedByAllChannels) {
    ModHeader header;
    header.samples[1].volume = 20;
    PatternTranslator translator(header);
    // The memories fill from channel 1 to channel 4 and then row by row. Channel 3's period counts
    // although its slot comes out empty.
    auto pattern = patternOf({
        {0, 1, {428, 1, 0, 0}},     // frequency 8268
        {0, 2, {0, 0, 10, 0x01}},   // carries channel 1's frequency
        {0, 3, {91, 0, 8, 0}},      // empty slot, frequency 38889
        {0, 4, {0, 0, 3, 0x20}},    // carries channel 3's frequency, speed 32
        {1, 1, {0, 0, 3, 0}},       // channel 4's speed
    });
    auto payload = translator.translatePattern(pattern.data());

    // Bytes 2 and 3 are the frequency, low byte first: 0x204C = 8268, 0x97E9 = 38889. The slots
    // that start with 4 hold half the speed in byte 1, 32 / 2 = 16.
    Bytes expected = bytes({0x82, 1, 0x4C, 0x20, 0, 20}) + bytes({0x87, 0, 0x4C, 0x20, 0, 30}) +
                     bytes({0}) + bytes({4, 16, 0xE9, 0x97, 0, 0}) + Bytes(4, 0) +
                     bytes({4, 16, 0xE9, 0x97, 0, 0}) + Bytes(3, 0) + Bytes(4, 0);
    EXPECT_EQ(hex(rowBytes(payload, 0, expected.size())), hex(expected));
}

TEST(PatternMemories, NextPatternStartsWithWhatThePreviousLeft) {
    ModHeader header;
    PatternTranslator translator(header);
    auto first = patternOf({
        {0, 2, {300, 0, 12, 0x30}},  // channel 2: volume 24, period 300
        {0, 3, {254, 0, 0, 0}},      // channel 3: period 254
        {1, 3, {0, 0, 3, 0x40}},     // speed 64
        {2, 4, {200, 0, 0, 0}},      // channel 4: period 200; frequency 17694 at the end
    });
    auto second = patternOf({
        {0, 1, {0, 0, 3, 0}},      // speed and frequency from the first pattern
        {0, 2, {0, 0, 10, 0x10}},  // 24 + 2.5 = 26.5, rounded to 26
        {0, 3, {0, 0, 1, 0}},      // period 254
        {0, 4, {0, 0, 2, 0}},      // period 200
    });
    // Run only for the state it leaves in the translator; it must come first and on the same
    // object.
    translator.translatePattern(first.data());
    auto payload = translator.translatePattern(second.data());

    // Speed 64 is halved to 32, which stands in byte 1 for effect 3 and in byte 4 for effects 1
    // and 2. The first two slots carry the last frequency of the first pattern, 0x451E = 17694.
    // The third and fourth go by the period their own channel kept: 254 gives 0x366C = 13932, and
    // 200 gives 17694.
    Bytes expected = bytes({4, 32, 0x1E, 0x45, 0, 0}) + bytes({0x87, 0, 0x1E, 0x45, 0, 26}) +
                     bytes({0x81, 0, 0x6C, 0x36, 32, 0}) + bytes({0x81, 0, 0x1E, 0x45, 32, 0}) +
                     Bytes(4, 0);
    ASSERT_EQ(payload.size(), expected.size() + 63 * 8);
    EXPECT_EQ(hex(rowBytes(payload, 0, expected.size())), hex(expected));
}

}  // namespace
