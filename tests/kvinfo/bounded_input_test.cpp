// What is not a KV file or a module of a size that could convert is answered at once,
// with a message, reading no more than the largest such file plus one byte: a device
// without end, a FIFO that no one writes, a huge sparse file. The memory each run took is
// printed as a figure; the tests assert on the message, the status and that it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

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
        {{"/dev/zero"}, "kvinfo: /dev/zero: not a regular file\n"},
        {{"--mod", "/dev/zero"}, "kvinfo: /dev/zero: not a regular file\n"},
        {{"--dump", "/dev/urandom"}, "kvinfo: /dev/urandom: not a regular file\n"},
        // No writer ever opens the FIFO: a reader that waited for one would never end.
        {{"PIPE.KV"}, "kvinfo: PIPE.KV: not a regular file\n"},
        {{"--mod", "PIPE.KV"}, "kvinfo: PIPE.KV: not a regular file\n"},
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

}  // namespace
