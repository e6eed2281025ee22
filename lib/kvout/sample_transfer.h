#pragma once
// Moves the sample data, which follows the last pattern, into the sample chunks: each
// sample read in one block, reversed, written in one block.
#include <cstdint>
#include <memory>

#include "common/progress_sink.h"
#include "kvout/kv_writer.h"
#include "modin/mod_header.h"
#include "modin/mod_source.h"

// The longest sample a chunk holds, so that no sample is ever split.
inline constexpr std::int32_t SAMPLE_BUFFER_SIZE = MAX_SAMPLE_LENGTH;
static_assert(SAMPLE_BUFFER_SIZE >= 2 * MAX_SAMPLE_WORD, "the largest accepted sample fits");

// Left uninitialised: every byte a sample uses is filled by its read before it is
// reversed (ModSource::read delivers the whole count, zeros past the end of the file),
// and clearing 128 KB per conversion cost more than converting a small module. (A plain
// new[] rather than make_unique_for_overwrite, which the C++ library of the WebAssembly
// build lacks; both leave the bytes as they are.)
struct SampleBuffers {
    std::unique_ptr<std::uint8_t[]> readBuffer{new std::uint8_t[SAMPLE_BUFFER_SIZE]};
    std::unique_ptr<std::uint8_t[]> reversedBuffer{new std::uint8_t[SAMPLE_BUFFER_SIZE]};
};

// Samples 1..31 with data, from the source's position on; draws the progress before each
// sample with the running position of the declared sample lengths.
void transferSamples(const ModHeader& header, ModSource& source, KvWriter& writer,
                     ProgressSink progress);

// One sample's `length` bytes (1..SAMPLE_BUFFER_SIZE), last byte first.
void transferSampleData(ModSource& source, KvWriter& writer, std::int32_t length,
                        SampleBuffers& buffers);
