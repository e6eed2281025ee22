// The bytes of each KV chunk header as the KV engine reads them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kvout/kv_writer.h"
#include "test_support.h"

namespace {

using coretest::Bytes;
using coretest::bytes;
using coretest::hex;
using coretest::operator+;

// Each test gets a fixture of its own, so `out` starts empty and holds just what that test wrote.
class KvWriterBytes : public testing::Test {
protected:
    std::vector<std::uint8_t> out;
    // The order of these members matters: the sink is built on `out` and the writer on the sink,
    // so each must exist before the next.
    KvSink sink = KvSink::toMemory(out);
    KvWriter writer{sink};
};

TEST_F(KvWriterBytes, FileHeaderAndEndMarker) {
    writer.writeFileHeader();
    writer.writeEndChunk();
    EXPECT_EQ(hex(out), hex(bytes({0x4D, 0x75, 0x73, 0x31, 0x10, 0x07, 0x00, 0x00})));
}

// The entry set to 5 lies beyond a song length of 0 and must not be written. The chunk is its
// 9-byte header alone: type, size in four bytes, header size in two, entry count in two, low bytes
// first.
TEST_F(KvWriterBytes, OrderChunkOfSongLength0HasNoEntries) {
    OrderList orders;
    orders.orders[0] = 5;
    writer.writeOrderChunk(orders);
    EXPECT_EQ(hex(out), hex(bytes({2, 9, 0, 0, 0, 9, 0, 0, 0})));
}

TEST_F(KvWriterBytes, OrderChunkCopiesSongLengthEntriesAsBytes) {
    OrderList orders;
    orders.songLength = 3;
    // The 9 lies past the song length and is left out, so the chunk size is 9 + 3 = 12.
    orders.orders = {0, 1, 0, 9};
    writer.writeOrderChunk(orders);
    EXPECT_EQ(hex(out), hex(bytes({2, 0x0C, 0, 0, 0, 9, 0, 3, 0, 0, 1, 0})));
}

TEST_F(KvWriterBytes, SongLengthAbove128IsLimitedToTheTable) {
    OrderList orders;
    orders.songLength = 200;
    for (std::size_t i = 0; i < orders.orders.size(); ++i) {
        // Values from 255 down to 128 differ from each other and need all eight bits, so a shifted
        // or sign-limited entry would show.
        orders.orders[i] = static_cast<std::int16_t>(255 - i);
    }
    writer.writeOrderChunk(orders);

    // 137 is the 9-byte header plus 128 entries; the count is written as 128 too, not as the 200
    // asked for.
    Bytes expected = bytes({2, 137, 0, 0, 0, 9, 0, 128, 0});
    for (int i = 0; i < 128; ++i) expected.push_back(static_cast<std::uint8_t>(255 - i));
    EXPECT_EQ(hex(out), hex(expected));
}

TEST_F(KvWriterBytes, PatternChunkHeaderThenPayload) {
    // 300 is 0x012C, so the payload length needs both its bytes; the chunk size is 300 + 13 = 313,
    // or 0x0139.
    Bytes payload(300);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
    writer.writePatternChunk(5, payload);
    EXPECT_EQ(hex(out), hex(bytes({0x03, 0x39, 0x01, 0x00, 0x00, 0x0D, 0x00, 0x2C, 0x01, 0x05,
                                   0x40, 0x00, 0x08}) +
                            payload));
}

struct SampleHeaderCase {
    int number;
    SampleInfo sample;
    Bytes header;
};

// SampleInfo holds the loop end before the loop start, and the header has them the other way
// round: 39000 and 100 become 64 00, then 58 98. The chunk size is the data length plus 16,
// although only the header is written here.
TEST_F(KvWriterBytes, SampleChunkHeadersPutLoopStartFirstAsLow16) {
    const std::vector<SampleHeaderCase> cases = {
        {5, {1000, 32, NO_LOOP, NO_LOOP},
         bytes({0x01, 0xF8, 0x03, 0x00, 0x00, 0x10, 0x00, 0xE8, 0x03, 0x00, 0x00, 0x05, 0xFF,
                0xFF, 0xFF, 0xFF})},
        {7, {40000, 32, 39000, 100},
         bytes({0x01, 0x50, 0x9C, 0x00, 0x00, 0x10, 0x00, 0x40, 0x9C, 0x00, 0x00, 0x07, 0x64,
                0x00, 0x58, 0x98})},
        // The longest sample: chunk size needs the third byte.
        {31, {65534, 32, 65534, 0},
         bytes({0x01, 0x0E, 0x00, 0x01, 0x00, 0x10, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x1F, 0x00,
                0x00, 0xFE, 0xFF})},
        // A loop end before the data (loop start word past the end) wraps, never clamps.
        {2, {100, 32, -20, 0},
         bytes({0x01, 0x74, 0x00, 0x00, 0x00, 0x10, 0x00, 0x64, 0x00, 0x00, 0x00, 0x02, 0x00,
                0x00, 0xEC, 0xFF})},
    };
    for (const SampleHeaderCase& c : cases) {
        SCOPED_TRACE("sample " + std::to_string(c.number));
        // One writer serves all the cases; without this the second comparison would still see the
        // first case's 16 bytes.
        out.clear();
        writer.writeSampleChunkHeader(c.number, c.sample);
        EXPECT_EQ(hex(out), hex(c.header));
    }
}

// The value is taken modulo 65536: -97304 + 131072 = 33768, which is 0x83E8.
TEST(Low16, KeepsTheTwoLowBytesOfEveryValue) {
    const std::vector<std::pair<std::int32_t, std::uint16_t>> cases = {
        {-1, 0xFFFF},     {0, 0},           {32767, 0x7FFF}, {32768, 0x8000},
        {65534, 0xFFFE}, {65535, 0xFFFF}, {65536, 0},       {-2, 0xFFFE},
        {-97304, 0x83E8}, {INT32_MIN, 0}, {INT32_MAX, 0xFFFF}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(low16(value), expected) << "low16(" << value << ")";
    }
}

}  // namespace
