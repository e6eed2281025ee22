// What is not a KV file or a module of a size that could convert is answered at once,
// with a message, reading no more than the largest such file plus one byte: a device
// without end, a FIFO that no one writes, a huge sparse file. The memory each run took is
// printed as a figure; the tests assert on the message, the status and that it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "tests/kvinfo/kvinfo_run.h"

namespace {

constexpr std::int64_t LARGEST_KV_FILE = 7 + 137 + 256 * 2445 + 31 * 65550 + 1;
// 256 patterns, 31 samples of 65,534 bytes, and fewer trailing bytes than a pattern.
constexpr std::int64_t LARGEST_MODULE = 1084 + 256 * 1024 + 31 * 65534 + 1023;
constexpr std::int64_t THREE_GIB = std::int64_t{3} << 30;

// The largest resident size of any program this test has run, in KiB.
long largestChildMemory() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

RunResult runAndReport(const TempFolder& folder, const std::vector<std::string>& arguments) {
    RunResult result = runKvinfo(folder, arguments);
    std::string line;
    for (const std::string& argument : arguments) line += " " + argument;
    std::printf("kvinfo%s: status %d, largest resident size so far %ld KiB\n", line.c_str(),
                result.status, largestChildMemory());
    return result;
}

void makeSparse(const TempFolder& folder, const std::string& name, std::int64_t size,
                const std::vector<std::uint8_t>& start = {}) {
    folder.write(name, start);
    std::filesystem::resize_file(folder / name, static_cast<std::uintmax_t>(size));
}

TEST(BoundedInput, DevicesAndFifosAreRefusedWithoutReading) {
    TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "PIPE.KV").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const Case cases[] = {
        {{"/dev/zero"}, "kvinfo: /dev/zero: is not a regular file\n"},
        {{"--mod", "/dev/zero"}, "kvinfo: /dev/zero: is not a regular file\n"},
        {{"--dump", "/dev/urandom"}, "kvinfo: /dev/urandom: is not a regular file\n"},
        // No writer ever opens the FIFO: a reader that waited for one would never end.
        {{"PIPE.KV"}, "kvinfo: PIPE.KV: is not a regular file\n"},
        {{"--mod", "PIPE.KV"}, "kvinfo: PIPE.KV: is not a regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        RunResult result = runAndReport(folder, c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(BoundedInput, FilesLongerThanAnyKvFileStopWithAMessage) {
    TempFolder folder;
    makeSparse(folder, "HUGE.KV", THREE_GIB, {'M', 'u', 's', '1', 0x10, 7, 0});
    makeSparse(folder, "LONGER.KV", LARGEST_KV_FILE + 1);
    makeSparse(folder, "LARGEST.KV", LARGEST_KV_FILE);
    const std::string tooLong = ": longer than 2658115 bytes, the most a KV file can hold\n";
    for (const char* name : {"HUGE.KV", "LONGER.KV"}) {
        RunResult result = runAndReport(folder, {name});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "kvinfo: " + std::string(name) + tooLong);
    }
    // The largest size is read and checked: it fails at its first byte, not its size.
    RunResult largest = runAndReport(folder, {"--dump", "LARGEST.KV"});
    EXPECT_EQ(largest.status, 1);
    EXPECT_EQ(largest.err, "kvinfo: LARGEST.KV: not a valid KV file: at byte 0 (0x0) expected the "
                           "magic \"Mus1\"\n");
}

TEST(BoundedInput, ModulesLongerThanAnyThatConvertsAreRefused) {
    // 31 samples of the largest length: with 256 patterns and 1023 trailing bytes the
    // module still converts; one byte more makes a 257th pattern, which the converter
    // refuses.
    ModBuilder mod;
    for (int k = 1; k <= 31; ++k) mod.sample(k, {.lengthWords = 0x7FFF});
    mod.orders({0});
    std::vector<std::uint8_t> header = mod.build();
    header.resize(1084);
    TempFolder folder;
    makeSparse(folder, "LARGEST.MOD", LARGEST_MODULE, header);
    makeSparse(folder, "LONGER.MOD", LARGEST_MODULE + 1, header);
    makeSparse(folder, "HUGE.MOD", THREE_GIB, header);

    RunResult largest = runAndReport(folder, {"--mod", "LARGEST.MOD"});
    EXPECT_EQ(largest.status, 2) << largest.err;
    EXPECT_NE(largest.out.find("  patterns     256 (0 to 255)"), std::string::npos) << largest.out;
    EXPECT_NE(largest.out.find("  bytes after the last sample's data, not converted, 1023 bytes\n"),
              std::string::npos)
        << largest.out;
    for (const char* name : {"LONGER.MOD", "HUGE.MOD"}) {
        RunResult result = runAndReport(folder, {"--mod", name});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
                  std::string(name) + ": MOD module, more than 2295805 bytes, refused by the converter");
        EXPECT_NE(result.out.find("  refused: the file is longer than 2295805 bytes, the most a "
                                  "module that\n    converts can hold\n"),
                  std::string::npos)
            << result.out;
    }
}

// The largest files of both kinds: 256 patterns with a speed, a break and an event in every
// channel on every row, 31 samples of the longest length; the KV file is the largest a
// conversion can write. Each view of them is printed with the memory it took.
TEST(BoundedInput, LargestFilesAreShownWithinAFewMegabytes) {
    ModBuilder mod;
    for (int k = 1; k <= 31; ++k) mod.sample(k, {.lengthWords = 0x7FFF});
    std::vector<int> entries(128);
    for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = static_cast<int>(2 * k);
    mod.orders(entries);
    for (int pattern = 0; pattern < 256; ++pattern) {
        for (int row = 0; row < 64; ++row) {
            mod.cell(pattern, row, 1, {.period = 428, .instrument = 1, .effect = 0xF, .param = 6});
            mod.cell(pattern, row, 2, {.period = 214, .instrument = 2, .effect = 0xD});
            mod.cell(pattern, row, 3, {.period = 113, .instrument = 3, .effect = 0xC, .param = 64});
            mod.cell(pattern, row, 4, {.period = 856, .instrument = 4, .effect = 0x4, .param = 0x11});
        }
    }
    std::vector<std::uint8_t> module = mod.build();
    MemoryConversion conversion = convertInMemory(module);
    ASSERT_EQ(conversion.outcome, MemoryConversion::Outcome::Converted) << conversion.reason;
    ASSERT_EQ(conversion.kv.size(), static_cast<std::size_t>(LARGEST_KV_FILE));
    std::printf("module %zu bytes, KV file %zu bytes\n", module.size(), conversion.kv.size());
    TempFolder folder;
    folder.write("BIG.MOD", module);
    folder.write("BIG.KV", conversion.kv);

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"BIG.KV"}, 0, "BIG.KV: valid KV file, 2658115 bytes"},
        {{"--json", "BIG.KV"}, 0, "{"},
        {{"--pattern", "255", "BIG.KV"}, 0, "BIG.KV pattern 255: 2432 bytes of rows"},
        {{"--dump", "BIG.KV"}, 0, "kv Mus1 format 0x10 header 7, 2658115 bytes"},
        {{"--mod", "BIG.MOD"}, 2, "BIG.MOD: MOD module, 2294782 bytes, converts to a KV file of 2658115 bytes"},
    };
    for (const Case& c : cases) {
        RunResult result = runAndReport(folder, c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')), c.firstLine);
    }
}

}  // namespace
