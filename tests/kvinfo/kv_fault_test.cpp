// Damaged KV files: changed bytes or a cut, each reported at the first byte that no
// conversion could have written (the end of the data for a cut), with exit status 1.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "kvformat/kv_format.h"
#include "modbuild/mod_builder.h"
#include "tests/kvinfo/kvinfo_run.h"
#include "tests/support/small_song.h"

namespace {

struct ByteChange {
    std::size_t at;
    std::uint8_t value;
};

struct Damage {
    const char* name;                  // the test's name: letters, digits and underscores
    std::vector<ByteChange> changes;   // bytes to change, all at once
    std::optional<std::size_t> cutTo;  // or the length to cut the file to
    std::int64_t reported;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

Damage change(const char* name, std::size_t at, std::uint8_t value, std::int64_t reported) {
    return {name, {{at, value}}, std::nullopt, reported};
}
Damage cut(const char* name, std::size_t length) {
    return {name, {}, length, static_cast<std::int64_t>(length)};
}

// Offsets in the small song's KV file: see small_song.h. Pattern 0's chunk size is at 20
// (550: 26 02 00 00) and its payload size at 26 (537: 19 02); its row 0 speed 960 (C0 03)
// at 48, with its volume bytes at 50 and 51; row 1's break code at 64, its five zeros after
// it at 65 to 69; pattern 1's tone portamento at 598 carries its volume bytes at 602 and 603.
const Damage DAMAGES[] = {
    change("magic", 0, 'X', 0),
    change("format_byte", 4, 0x11, 4),
    change("header_size", 5, 8, 5),
    change("order_chunk_type", 7, 3, 7),
    change("order_entry_count_against_chunk_size", 14, 4, 14),
    change("pattern_chunk_type", 19, 5, 19),
    change("pattern_chunk_size_out_of_range", 21, 0x0A, 21),
    change("pattern_chunk_size_in_range_caught_at_payload_size", 20, 0x1D, 26),
    {"chunk_and_payload_size_one_more_together", {{20, 0x27}, {26, 0x1A}}, std::nullopt, 569},
    {"chunk_and_payload_size_one_less_together", {{20, 0x25}, {26, 0x18}}, std::nullopt, 568},
    change("pattern_header_size", 24, 12, 24),
    change("pattern_number_not_from_0", 28, 1, 28),
    change("row_count", 29, 63, 29),
    change("constant_byte_after_row_count", 31, 9, 31),
    change("unknown_channel_code", 32, 0x85, 32),
    change("channel_1_volume_in_wrong_byte", 36, 5, 36),
    change("global_code_in_channel_slot", 38, 8, 38),
    change("channel_code_in_global_slot", 46, 0x82, 46),
    change("speed_event_argument", 47, 1, 47),
    change("speed_low_byte_no_multiple_of_160", 48, 0xC1, 48),
    change("speed_high_byte_no_multiple_of_160", 49, 0x04, 49),
    change("speed_high_byte_above_31_x_160", 49, 0x14, 49),
    change("speed_event_first_volume_byte", 50, 1, 50),
    change("speed_event_second_volume_byte", 51, 0x80, 51),
    change("break_event_argument", 65, 1, 65),
    change("break_event_value_low_byte", 66, 1, 66),
    change("break_event_value_high_byte", 67, 0x40, 67),
    change("break_event_first_volume_byte", 68, 1, 68),
    change("break_event_second_volume_byte", 69, 0xFF, 69),
    change("break_after_empty_global_slot", 53, 6, 53),
    change("second_pattern_numbered_0_again", 578, 0, 578),
    change("tone_portamento_first_volume_byte", 602, 1, 602),
    change("tone_portamento_second_volume_byte", 603, 1, 603),
    change("sample_chunk_type", 1099, 2, 1099),
    change("sample_length_against_chunk_size", 1106, 17, 1106),
    change("sample_numbers_not_ascending", 1142, 1, 1142),
    change("end_marker", 1167, 5, 1167),
    cut("cut_in_file_header", 5),
    cut("cut_after_order_chunk", 19),
    cut("cut_after_pattern_0", 569),
    cut("cut_in_pattern_payload", 300),
    cut("cut_after_last_pattern", 1099),
    cut("cut_in_sample_header", 1140),
    cut("cut_in_sample_data", 1120),
    cut("cut_before_end_marker", 1167),
};

class KvFaults : public ::testing::TestWithParam<Damage> {
protected:
    static void SetUpTestSuite() { good_ = convertWithKavrin(TempFolder(), smallSong()); }
    static std::vector<std::uint8_t> good_;
};
std::vector<std::uint8_t> KvFaults::good_;

TEST_P(KvFaults, ReportedAtTheFirstWrongByte) {
    const Damage& damage = GetParam();
    ASSERT_EQ(good_.size(), 1168u);
    std::vector<std::uint8_t> bad = good_;
    for (const ByteChange& byte : damage.changes) {
        ASSERT_NE(bad[byte.at], byte.value) << "the damage must change the byte";
        bad[byte.at] = byte.value;
    }
    if (damage.cutTo) bad.resize(*damage.cutTo);
    TempFolder folder;
    folder.write("BAD.KV", bad);
    RunResult result = runKvinfo(folder, {"BAD.KV"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    std::string where = "kvinfo: BAD.KV: not a valid KV file: at byte " +
                        std::to_string(damage.reported) + " ";
    EXPECT_EQ(result.err.rfind(where, 0), 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(SmallSong, KvFaults, ::testing::ValuesIn(DAMAGES),
                         [](const ::testing::TestParamInfo<Damage>& entry) { return entry.param.name; });

TEST(KvFaultMessages, SayWhatWasExpected) {
    TempFolder folder;
    std::vector<std::uint8_t> kv = convertWithKavrin(folder, smallSong());
    kv.resize(19);
    folder.write("BAD.KV", kv);
    EXPECT_EQ(runKvinfo(folder, {"BAD.KV"}).err,
              "kvinfo: BAD.KV: not a valid KV file: at byte 19 (0x13) expected chunk type 3 "
              "(pattern), 1 (sample) or 0 (end)\n");

    kv = convertWithKavrin(folder, smallSong());
    kv.push_back(0);
    folder.write("BAD.KV", kv);
    EXPECT_EQ(runKvinfo(folder, {"--pattern", "0", "BAD.KV"}).err,
              "kvinfo: BAD.KV: not a valid KV file: at byte 1168 (0x490) expected the end of the "
              "file after the end marker\n");
}

// Chunk and payload size that agree on a payload ending right after an event of the last
// row are blamed where the next slot should start; ending inside the event, at the event
// that would not fit.
TEST(KvFaultMessages, PayloadEndingAtOrInsideAnEventIsBlamedWhereItFallsShort) {
    ModBuilder mod;
    mod.orders({0}).patterns(1);
    mod.cell(0, 62, 1, {.period = 428});
    for (int channel = 1; channel <= 4; ++channel) mod.cell(0, 63, channel, {.period = 428});
    TempFolder folder;
    const std::vector<std::uint8_t> good = convertWithKavrin(folder, mod.build());
    // Pattern 0's chunk at 17: its size at 18, payload size at 24, the payload from 30.
    // Rows 0 to 61 are 496 empty slots, row 62 one event and seven empty slots: row 63's
    // first event takes payload bytes 509 to 514.
    constexpr std::size_t CHUNK_SIZE_AT = 18, PAYLOAD_SIZE_AT = 24, PAYLOAD_AT = 30, LAST_ROW_EVENT = 509;
    ASSERT_EQ(good[PAYLOAD_AT + LAST_ROW_EVENT], EV_NOTE);
    for (const auto& [payload, blamed] : std::vector<std::pair<std::size_t, std::size_t>>{
             {LAST_ROW_EVENT + EVENT_SIZE, PAYLOAD_AT + LAST_ROW_EVENT + EVENT_SIZE},
             {LAST_ROW_EVENT + EVENT_SIZE - 1, PAYLOAD_AT + LAST_ROW_EVENT}}) {
        SCOPED_TRACE("payload size " + std::to_string(payload));
        std::vector<std::uint8_t> bad = good;
        std::size_t chunk = payload + 13;
        bad[CHUNK_SIZE_AT] = static_cast<std::uint8_t>(chunk);
        bad[CHUNK_SIZE_AT + 1] = static_cast<std::uint8_t>(chunk >> 8);
        bad[PAYLOAD_SIZE_AT] = static_cast<std::uint8_t>(payload);
        bad[PAYLOAD_SIZE_AT + 1] = static_cast<std::uint8_t>(payload >> 8);
        folder.write("BAD.KV", bad);
        RunResult result = runKvinfo(folder, {"BAD.KV"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("kvinfo: BAD.KV: not a valid KV file: at byte " + std::to_string(blamed) + " ", 0),
                  0u)
            << result.err;
    }
}

// A pattern number is one byte: 256 patterns is the most a file holds, and a 257th chunk
// is refused at its type byte, before its number (0 again) is looked at.
TEST(KvFaultMessages, A257thPatternIsRefusedAtItsType) {
    ModBuilder mod;
    mod.orders({0});
    mod.patterns(256);
    TempFolder folder;
    std::vector<std::uint8_t> kv = convertWithKavrin(folder, mod.build());
    RunResult whole = runKvinfo(folder, {"SONG.KV"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.out.find("  patterns     256 (0 to 255)"), std::string::npos) << whole.out;

    // Every pattern is empty: a chunk of 13 + 512 bytes, the first at 7 + 10.
    constexpr std::size_t PATTERN_CHUNK = 13 + 512;
    constexpr std::size_t AFTER_LAST = 17 + 256 * PATTERN_CHUNK;
    ASSERT_EQ(kv[AFTER_LAST], 0) << "the end marker follows the last pattern";
    std::vector<std::uint8_t> extra(kv.begin() + 17, kv.begin() + 17 + PATTERN_CHUNK);
    kv.insert(kv.begin() + AFTER_LAST, extra.begin(), extra.end());
    folder.write("BAD.KV", kv);
    EXPECT_EQ(runKvinfo(folder, {"BAD.KV"}).err,
              "kvinfo: BAD.KV: not a valid KV file: at byte " + std::to_string(AFTER_LAST) +
                  " (0x20D11) expected chunk type 1 (sample) or 0 (end)\n");
}

}  // namespace
