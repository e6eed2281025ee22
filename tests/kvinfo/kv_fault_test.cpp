// Damaged KV files: one changed byte or a cut, each reported at the first byte that no
// conversion could have written (the end of the data for a cut), with exit status 1.
#include <gtest/gtest.h>

#include <optional>

#include "tests/kvinfo/kvinfo_run.h"
#include "small_song.h"

namespace {

struct Damage {
    const char* what;
    std::size_t at;                    // byte to change, or the length to cut to
    std::optional<std::uint8_t> value;  // the new byte; none: cut the file at `at`
    std::int64_t reported;
};

// Offsets in the small song's KV file: see small_song.h.
const Damage DAMAGES[] = {
    {"magic", 0, 'X', 0},
    {"format byte", 4, 0x11, 4},
    {"header size", 5, 8, 5},
    {"order chunk type", 7, 3, 7},
    {"order entry count disagrees with the chunk size", 14, 4, 14},
    {"pattern chunk type", 19, 5, 19},
    {"pattern chunk size out of range", 21, 0x0A, 21},
    {"pattern chunk size within range is caught at the payload size", 20, 0x1D, 26},
    {"pattern header size", 24, 12, 24},
    {"pattern number not counting from 0", 28, 1, 28},
    {"row count", 29, 63, 29},
    {"constant byte after the row count", 31, 9, 31},
    {"unknown channel code", 32, 0x85, 32},
    {"channel 1 volume in the wrong byte", 36, 5, 36},
    {"global code in a channel slot", 38, 8, 38},
    {"channel code in a global slot", 46, 0x82, 46},
    {"speed event argument", 47, 1, 47},
    {"speed not a multiple of 160", 48, 0xC1, 48},
    {"break after an empty global slot", 53, 6, 53},
    {"second pattern numbered 0 again", 578, 0, 578},
    {"sample chunk type", 1099, 2, 1099},
    {"sample length disagrees with the chunk size", 1106, 17, 1106},
    {"sample numbers not ascending", 1142, 1, 1142},
    {"end marker", 1167, 5, 1167},
    {"cut inside the file header", 5, std::nullopt, 5},
    {"cut after the order chunk", 19, std::nullopt, 19},
    {"cut after pattern 0", 569, std::nullopt, 569},
    {"cut inside the pattern payload", 300, std::nullopt, 300},
    {"cut after the last pattern", 1099, std::nullopt, 1099},
    {"cut inside a sample header", 1140, std::nullopt, 1140},
    {"cut inside the sample data", 1120, std::nullopt, 1120},
    {"cut before the end marker", 1167, std::nullopt, 1167},
};

TEST(KvFaults, EachDamageIsReportedAtItsByte) {
    TempFolder folder;
    std::vector<std::uint8_t> good = convertWithKavrin(folder, smallSong());
    ASSERT_EQ(good.size(), 1168u);
    for (const Damage& damage : DAMAGES) {
        SCOPED_TRACE(damage.what);
        std::vector<std::uint8_t> bad = good;
        if (damage.value) {
            ASSERT_NE(bad[damage.at], *damage.value) << "the damage must change the byte";
            bad[damage.at] = *damage.value;
        } else {
            bad.resize(damage.at);
        }
        folder.write("BAD.KV", bad);
        RunResult result = runKvinfo(folder, {"BAD.KV"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        std::string where = "kvinfo: BAD.KV: not a valid KV file: at byte " +
                            std::to_string(damage.reported) + " ";
        EXPECT_EQ(result.err.rfind(where, 0), 0u) << result.err;
    }
}

TEST(KvFaults, MessageSaysWhatWasExpected) {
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

}  // namespace
