// The sink on a file descriptor: whatever the sizes of the writes and however the system
// moves them (all at once, a part at a time, interrupted), the file holds exactly the bytes
// the memory sink holds; a write that moves nothing or fails is reported for the target.
// The fake file stands in for writev(); the last cases convert whole modules, larger than
// every buffer, from a real file into a real file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/conversion_error.h"
#include "core/convert_module.h"
#include "kvout/kv_sink.h"
#include "modbuild/mod_builder.h"
#include "platform/fd_streams.h"
#include "tests/core/mod_samples.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the fake writev() does: how many bytes one call moves at most, which calls are
// interrupted before they move anything, and which call fails or moves nothing.
struct FakeFile {
    std::size_t moveAtMost = std::numeric_limits<std::size_t>::max();
    int interruptEvery = 0;  // every Nth call fails with EINTR; 0: never
    int failingCall = 0;     // this call (counted from 1) returns...
    int failingResult = 0;   // ...0 (moves nothing) or -1 with failingErrno
    int failingErrno = 0;
    // A file that grows past this fails with EFBIG, so that a sink handing over bytes
    // twice fails at once instead of filling the memory.
    std::size_t capacity = 0;

    Bytes bytes;  // everything the calls moved, in order
    int calls = 0;
};

FakeFile* fakeFile = nullptr;  // the file fakeWritev() writes to, set by each test

ssize_t fakeWritev(int, const iovec* parts, int count) {
    FakeFile& file = *fakeFile;
    ++file.calls;
    if (file.calls == file.failingCall) {
        if (file.failingResult < 0) errno = file.failingErrno;
        return file.failingResult;
    }
    if (file.interruptEvery > 0 && file.calls % file.interruptEvery == 0) {
        errno = EINTR;
        return -1;
    }
    std::size_t moved = 0;
    for (int k = 0; k < count && moved < file.moveAtMost; ++k) {
        std::size_t step = std::min(parts[k].iov_len, file.moveAtMost - moved);
        if (step > file.capacity - file.bytes.size()) {
            errno = EFBIG;
            return -1;
        }
        const auto* from = static_cast<const std::uint8_t*>(parts[k].iov_base);
        file.bytes.insert(file.bytes.end(), from, from + step);
        moved += step;
    }
    return static_cast<ssize_t>(moved);
}

// Bytes whose position can be read off their value, so that a repeated or dropped stretch
// shows.
Bytes numbered(std::size_t count) {
    Bytes out(count);
    for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<std::uint8_t>(k * 131 + k / 251);
    return out;
}

// Writes `data` in pieces of the given sizes, in turn until all of it is written.
void writeInPieces(KvSink& sink, const Bytes& data, const std::vector<std::size_t>& sizes) {
    std::size_t at = 0;
    for (std::size_t k = 0; at < data.size(); ++k) {
        std::size_t piece = std::min(sizes[k % sizes.size()], data.size() - at);
        sink.write(data.data() + at, piece);
        at += piece;
    }
    sink.flush();
}

constexpr std::size_t STAGE = KvSink::STAGE_CAPACITY;

// Piece sizes that fill the stage exactly, overflow it by one, pass it in one write, and
// mix headers with samples the way a conversion does.
const std::vector<std::vector<std::size_t>> PIECE_SIZES = {
    {1},
    {7, 9, 13, 2445, 16, 65534},
    {STAGE},
    {STAGE - 1, 2},
    {STAGE + 1},
    {3 * STAGE + 5},
    {16, 65534, 16, 1, 65534, 16, 40000},
};

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& param) {
    return param.param.name;
}

struct MoveCase {
    const char* name;
    std::size_t moveAtMost;
    int interruptEvery;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class SinkMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(SinkMoves, FileHoldsWhatMemoryHoldsForEveryPieceSize) {
    const Bytes data = numbered(4 * STAGE + 12345);
    for (const auto& sizes : PIECE_SIZES) {
        FakeFile file;
        file.moveAtMost = GetParam().moveAtMost;
        file.interruptEvery = GetParam().interruptEvery;
        file.capacity = data.size();
        fakeFile = &file;
        FdStream stream{3, fakeWritev};
        KvSink toFile = KvSink::toWriter(writerOf(stream));
        writeInPieces(toFile, data, sizes);

        Bytes memory;
        KvSink toMemory = KvSink::toMemory(memory);
        writeInPieces(toMemory, data, sizes);

        SCOPED_TRACE("first piece size " + std::to_string(sizes[0]));
        ASSERT_EQ(memory.size(), data.size());
        ASSERT_EQ(file.bytes.size(), data.size());
        EXPECT_TRUE(file.bytes == data);
        EXPECT_TRUE(memory == data);
    }
    fakeFile = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SinkMoves,
    testing::Values(MoveCase{"whole", std::numeric_limits<std::size_t>::max(), 0},
                    // Parts that end inside the stage, at its end, and inside the write
                    // that follows it in the same call.
                    MoveCase{"parts_of_4093", 4093, 0}, MoveCase{"parts_of_stage", STAGE, 0},
                    MoveCase{"parts_of_1", 1, 0}, MoveCase{"interrupted", 50000, 2}),
    caseName<MoveCase>);

// The stage is handed over when the next write overflows it, not before: a conversion
// of the largest module costs a few calls, not one per chunk.
TEST(Sink, GathersSmallWritesIntoFewCalls) {
    FakeFile file;
    file.capacity = 10 * STAGE;
    fakeFile = &file;
    FdStream stream{3, fakeWritev};
    KvSink sink = KvSink::toWriter(writerOf(stream));
    writeInPieces(sink, numbered(10 * STAGE), {16, 65534});
    EXPECT_EQ(file.bytes.size(), 10 * STAGE);
    EXPECT_LE(file.calls, 11);
    fakeFile = nullptr;
}

struct FailureCase {
    const char* name;
    int failingCall;
    int result;
    int error;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SinkFailures : public testing::TestWithParam<FailureCase> {};

// A write that moves nothing would otherwise repeat for ever; it is a full device.
TEST_P(SinkFailures, AreReportedForTheTarget) {
    const FailureCase& c = GetParam();
    FakeFile file;
    file.moveAtMost = 30000;  // so that the failing call comes in the middle of a write
    file.failingCall = c.failingCall;
    file.failingResult = c.result;
    file.failingErrno = c.error;
    const Bytes data = numbered(3 * STAGE);
    file.capacity = data.size();
    fakeFile = &file;
    FdStream stream{3, fakeWritev};
    KvSink sink = KvSink::toWriter(writerOf(stream));
    try {
        writeInPieces(sink, data, {65534});
        ADD_FAILURE() << "no error for a failing write";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.side(), ErrorSide::Target);
        EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(file.calls, c.failingCall);
    // What did reach the file is the front of the data, nothing repeated.
    ASSERT_LE(file.bytes.size(), data.size());
    EXPECT_TRUE(std::equal(file.bytes.begin(), file.bytes.end(), data.begin()));
    fakeFile = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SinkFailures,
    testing::Values(FailureCase{"first_moves_nothing", 1, 0, 0, "No space left on device"},
                    FailureCase{"later_moves_nothing", 4, 0, 0, "No space left on device"},
                    FailureCase{"device_full", 3, -1, ENOSPC, "No space left on device"},
                    FailureCase{"io_error", 2, -1, EIO, "Input/output error"}),
    caseName<FailureCase>);

// Whole modules from a real file into a real file, each larger than the stage and holding
// samples as long as the sample buffers: the file must hold what the in-memory conversion
// writes.
Bytes convertFileToFile(const Bytes& image) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    if (in == nullptr || out == nullptr) {
        ADD_FAILURE() << "no temporary file: " << std::strerror(errno);
        if (in != nullptr) std::fclose(in);
        if (out != nullptr) std::fclose(out);
        return {};
    }
    FdStream source{fileno(in)};
    FdStream target{fileno(out)};
    EXPECT_EQ(::pwrite(source.fd, image.data(), image.size(), 0), static_cast<ssize_t>(image.size()));
    ModSource module = ModSource::fromReader(readerOf(source), static_cast<std::int64_t>(image.size()));
    ModuleCheck check = checkModule(module);
    EXPECT_EQ(check.verdict, ModuleCheck::Verdict::Accepted);
    KvSink sink = KvSink::toWriter(writerOf(target));
    convertModule(module, check.header, sink, ProgressSink{});

    Bytes written(static_cast<std::size_t>(::lseek(target.fd, 0, SEEK_END)));
    EXPECT_EQ(::pread(target.fd, written.data(), written.size(), 0), static_cast<ssize_t>(written.size()));
    std::fclose(in);
    std::fclose(out);
    return written;
}

Bytes moduleOf(int patterns, int samples, std::uint16_t sampleWords) {
    ModBuilder mod;
    std::vector<int> orders;
    for (int p = 0; p < patterns; ++p) {
        orders.push_back(p);
        for (int row = 0; row < 64; row += 3) {
            mod.cell(p, row, 1 + row % 4, cellOf(428 - row, 1 + (p + row) % samples, row % 16, row));
        }
    }
    mod.orders(orders);
    for (int n = 1; n <= samples; ++n) {
        Bytes data = numbered(2u * sampleWords);
        data[0] = static_cast<std::uint8_t>(n);  // every sample different
        mod.sample(n, coretest::holding(coretest::sampleOf(sampleWords), data));
    }
    return mod.build();
}

TEST(FileToFile, HoldsWhatTheMemoryConversionWrites) {
    struct Case {
        int patterns;
        int samples;
        std::uint16_t sampleWords;
    };
    for (const Case& c : {Case{40, 4, 32767}, Case{20, 31, 5000}, Case{256, 31, 32767}}) {
        Bytes image = moduleOf(c.patterns, c.samples, c.sampleWords);
        SCOPED_TRACE(std::to_string(image.size()) + "-byte module");
        ASSERT_GT(image.size(), STAGE);
        MemoryConversion expected = convertInMemory(image);
        ASSERT_EQ(expected.outcome, MemoryConversion::Outcome::Converted);
        Bytes written = convertFileToFile(image);
        ASSERT_EQ(written.size(), expected.kv.size());
        EXPECT_TRUE(written == expected.kv);
    }
}

}  // namespace
