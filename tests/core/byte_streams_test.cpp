// The library's streams as a caller writes them: a reader that hands over a few bytes a
// call and a file that ends before the length it was opened with, a writer that takes the
// gathered runs. A conversion through them writes what the in-memory conversion writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "kvout/kv_sink.h"
#include "mod_samples.h"
#include "modbuild/mod_builder.h"
#include "modin/mod_source.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stream over `bytes` that delivers at most `perCall` bytes a call.
struct SlowReader {
    const Bytes* bytes;
    std::size_t perCall;
    int calls = 0;
};

std::size_t readSlowly(void* context, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    auto& reader = *static_cast<SlowReader*>(context);
    ++reader.calls;
    auto at = static_cast<std::size_t>(offset);
    if (at >= reader.bytes->size()) return 0;
    std::size_t n = std::min({count, reader.perCall, reader.bytes->size() - at});
    std::memcpy(buffer, reader.bytes->data() + at, n);
    return n;
}

struct GatheringWriter {
    Bytes bytes;
    int calls = 0;
};

void gather(void* context, const ByteRun* runs, std::size_t count) {
    auto& writer = *static_cast<GatheringWriter*>(context);
    ++writer.calls;
    for (std::size_t k = 0; k < count; ++k) writer.bytes.insert(writer.bytes.end(), runs[k].data, runs[k].data + runs[k].size);
}

Bytes sampleModule() {
    ModBuilder mod;
    mod.orders({0, 1, 2});
    for (int p = 0; p < 3; ++p) {
        for (int row = 0; row < 64; row += 5) mod.cell(p, row, 1 + row % 4, cellOf(428 - row, 1 + row % 3, row % 16, row));
    }
    for (int n = 1; n <= 3; ++n) {
        Bytes data(2u * 10000u * static_cast<unsigned>(n), static_cast<std::uint8_t>(n));
        data[1] = 0x55;
        mod.sample(n, coretest::holding(coretest::sampleOf(static_cast<std::uint16_t>(10000 * n)), data));
    }
    return mod.build();
}

// A reader that moves 1, 7 or 4096 bytes a call is asked again from where it stopped, and
// the KV file is the one the in-memory conversion writes, whatever the calls.
TEST(Streams, ConvertAsMemoryDoesForEveryReadSize) {
    const Bytes image = sampleModule();
    MemoryConversion expected = convertInMemory(image);
    ASSERT_EQ(expected.outcome, MemoryConversion::Outcome::Converted);
    for (std::size_t perCall : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, image.size()}) {
        SCOPED_TRACE("reads of " + std::to_string(perCall));
        SlowReader reader{&image, perCall};
        ModSource source = ModSource::fromReader({readSlowly, &reader}, static_cast<std::int64_t>(image.size()));
        ModuleCheck check = checkModule(source);
        ASSERT_EQ(check.verdict, ModuleCheck::Verdict::Accepted);
        GatheringWriter writer;
        KvSink sink = KvSink::toWriter({gather, &writer});
        convertModule(source, check.header, sink, ProgressSink{});
        EXPECT_TRUE(writer.bytes == expected.kv);
        // The stage gathers the small writes: a few calls, not one per chunk.
        EXPECT_LE(writer.calls, static_cast<int>(expected.kv.size() / KvSink::STAGE_CAPACITY) + 2);
    }
}

// A stream that ends before the length it was opened with (a file cut short meanwhile)
// reads as zeros from there, as a module shorter than its header says does.
TEST(Streams, StreamEndingEarlyReadsAsZeros) {
    const Bytes image = sampleModule();
    Bytes cut(image.begin(), image.end() - 1000);
    SlowReader reader{&cut, 4096};
    ModSource source = ModSource::fromReader({readSlowly, &reader}, static_cast<std::int64_t>(image.size()));
    source.seek(static_cast<std::int64_t>(cut.size()) - 10);
    Bytes block(100, 0xEE);
    EXPECT_EQ(source.read(block.data(), block.size()), 10u);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + 10, cut.end() - 10));
    EXPECT_TRUE(std::all_of(block.begin() + 10, block.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(source.position(), static_cast<std::int64_t>(cut.size()) + 90);
}

}  // namespace
