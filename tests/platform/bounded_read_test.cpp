// A file read into memory with a limit, whole or only its start: the bytes, the length the
// file has and whether it holds more than the limit, for files shorter than the start
// asked for, as long, longer, and longer than the limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bounded_read.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<std::uint8_t> counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(k * 7 + 1);
    return bytes;
}

TEST(BoundedRead, TheStartOfAFileWithItsWholeLength) {
    struct Case {
        std::size_t size;
        std::int64_t limit;
        std::int64_t keep;  // -1: the whole file
        std::size_t bytes;  // read
        std::int64_t length;
        bool longer;
    };
    const Case cases[] = {
        {0, 100, 10, 0, 0, false},       // an empty file
        {5, 100, 10, 5, 5, false},       // shorter than the start: whole
        {10, 100, 10, 10, 10, false},    // exactly the start
        {11, 100, 10, 10, 11, false},    // the start of a longer file, its length beside
        {100, 100, 10, 10, 100, false},  // as long as the limit
        {101, 100, 10, 10, 100, true},   // longer than the limit: refused, at the limit
        {101, 100, -1, 100, 100, true},  // the same read whole
        {50, 100, -1, 50, 50, false},
        {50, 20, 30, 20, 20, true},      // a start past the limit is no start: read as a whole
    };
    TempFolder folder;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> content = counting(c.size);
        folder.write("f.bin", content);
        InputFile input = readBoundedFile(folder / "f.bin", c.limit, c.keep);
        std::string which = std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit) + ", start " +
                            std::to_string(c.keep);
        EXPECT_EQ(input.bytes.size(), c.bytes) << which;
        EXPECT_EQ(input.length, c.length) << which;
        EXPECT_EQ(input.longer, c.longer) << which;
        EXPECT_TRUE(std::equal(input.bytes.begin(), input.bytes.end(), content.begin())) << which;
    }
}

}  // namespace
