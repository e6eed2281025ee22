// The summary of a checked KV file, in-process, as the whole expected text of a small
// converted song: offsets, sizes, the duration by the order list, event counts, the loop
// both ways, and an order list that wraps within 80 columns; and the song's course by the
// order list over a table of breaks and speeds.
#include <gtest/gtest.h>

#include <sstream>
#include <variant>

#include "core/convert_module.h"
#include "kvread/kv_reader.h"
#include "modbuild/mod_builder.h"
#include "report/kv_summary.h"
#include "tests/support/small_song.h"

namespace {

// The module converted as kavrin converts it, read back by the strict reader, and
// described as kvinfo SONG.KV describes it.
std::string summaryOf(const std::vector<std::uint8_t>& module) {
    MemoryConversion conversion = convertInMemory(module);
    EXPECT_EQ(conversion.outcome, MemoryConversion::Outcome::Converted) << conversion.reason;
    auto file = readKvFile(conversion.kv);
    if (!std::holds_alternative<KvFile>(file)) {
        ADD_FAILURE() << "the strict reader refuses the converted file: " << faultText(std::get<KvFault>(file));
        return "";
    }
    return describeKvFile("SONG.KV", std::get<KvFile>(file), TextStyle::plain());
}

void expectLinesFit(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
}

TEST(KvSummary, SmallSongHeaderBlockThenPatternAndSampleTables) {
    std::string out = summaryOf(smallSong());
    // Pattern 0 breaks after row 1 and pattern 1 plays whole: 2 + 64 + 2 rows of speed 6,
    // 960/8000 s each.
    EXPECT_EQ(out,
              "SONG.KV: valid KV file, 1168 bytes\n"
              "  song length  3 positions: 0 1 0\n"
              "  duration     0:08.16 by the order list, 68 rows, 2 speed events\n"
              "  patterns     2 (0 to 1), 1054 bytes of rows\n"
              "  samples      2 with data, 36 bytes\n"
              "  chunk bytes  header 7, orders 12, patterns 1080, samples 68, end 1\n"
              "pattern  offset bytes n+inst   note passed   inst volume  porta  speed  break\n"
              "      0      19   537      3      0      0      0      0      0      1      1\n"
              "      1     569   517      0      0      0      0      0      1      0      0\n"
              "sample  offset length  loop in the sample         stored loop fields\n"
              "     1    1099     16  none                       65535 65535\n"
              "     3    1131     20  start 4, length 8          8 16\n");
}

TEST(KvSummary, LongOrderListWrapsWithinEightyColumns) {
    ModBuilder mod;
    std::vector<int> entries(128);
    for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = static_cast<int>(k % 2 == 0 ? 0 : 1);
    mod.orders(entries);
    mod.cell(1, 0, 1, {.effect = 0xF, .param = 3});
    std::string out = summaryOf(mod.build());
    expectLinesFit(out);
    EXPECT_NE(out.find("  song length  128 positions: 0 1 0 1"), std::string::npos) << out;
    // Pattern 0 plays at speed 6 (960/8000 s a row) until pattern 1 sets speed 3, which
    // holds from then on: (64 x 960 + 127 x 64 x 480) / 8000 s.
    EXPECT_NE(out.find("  duration     8:15.36 by the order list, 8192 rows, 64 speed events\n"),
              std::string::npos)
        << out;
}

// The song as the order list plays it: each row lasts the speed in force (6, 960 units,
// until a speed event), a break ends its pattern after its row, wherever the row is, and a
// position naming a pattern the file lacks plays nothing.
TEST(KvSummary, TheOrderListPlaysEachPatternToItsBreakAtTheSpeedInForce) {
    struct Cell {
        int pattern, row, channel, effect, param;
    };
    struct Case {
        const char* name;
        std::vector<int> orders;
        int patterns;
        std::vector<Cell> cells;
        SongPlay expected;
    };
    const Case cases[] = {
        {"a whole pattern", {0}, 1, {}, {64, 0, 64 * 960, 0}},
        {"a break on the first row", {0, 1}, 2, {{0, 0, 1, 0xD, 0}}, {1 + 64, 0, 65 * 960, 0}},
        {"a break on the last row", {0, 0}, 1, {{0, 63, 1, 0xD, 0}}, {128, 0, 128 * 960, 0}},
        // Rows 0-2 at speed 6, row 3 at the new speed 3 (480 units), and the second time
        // through all four at speed 3.
        {"a speed and a break on one row", {0, 0}, 1, {{0, 3, 1, 0xF, 3}, {0, 3, 2, 0xD, 0}},
         {8, 2, 3 * 960 + 480 + 4 * 480, 0}},
        {"a position naming a pattern the file lacks", {0, 5, 0}, 1, {{0, 1, 4, 0xD, 0}}, {4, 0, 4 * 960, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModBuilder mod;
        mod.orders(c.orders);
        mod.patterns(c.patterns);
        for (const Cell& cell : c.cells) mod.cell(cell.pattern, cell.row, cell.channel, {.effect = cell.effect, .param = cell.param});
        MemoryConversion conversion = convertInMemory(mod.build());
        ASSERT_EQ(conversion.outcome, MemoryConversion::Outcome::Converted) << conversion.reason;
        auto file = readKvFile(conversion.kv);
        ASSERT_TRUE(std::holds_alternative<KvFile>(file)) << faultText(std::get<KvFault>(file));
        SongPlay play = playOrderList(std::get<KvFile>(file));
        EXPECT_EQ(play.rows, c.expected.rows);
        EXPECT_EQ(play.speedEvents, c.expected.speedEvents);
        EXPECT_EQ(play.units, c.expected.units);
        EXPECT_EQ(play.missingPositions, c.expected.missingPositions);
    }
}

}  // namespace
