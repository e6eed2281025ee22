#pragma once
// Moves the sample data, which follows the last pattern, into the sample chunks: each
// sample read in one block into the output stage and reversed where it lies, so that it
// is touched by one read and one pass, with no buffer of its own.
#include <cstdint>

#include "common/progress_sink.h"
#include "kvout/kv_writer.h"
#include "modin/mod_header.h"
#include "modin/mod_source.h"

// The longest sample a chunk holds, so that no sample is ever split; the output stage has
// room for it.
inline constexpr std::int32_t SAMPLE_BUFFER_SIZE = MAX_SAMPLE_LENGTH;
static_assert(SAMPLE_BUFFER_SIZE >= 2 * MAX_SAMPLE_WORD, "the largest accepted sample fits");
static_assert(SAMPLE_BUFFER_SIZE <= KvSink::STAGE_CAPACITY, "a sample is reversed whole in the stage");

// Samples 1..31 with data, from the source's position on; draws the progress before each
// sample with the running position of the declared sample lengths.
void transferSamples(const ModHeader& header, ModSource& source, KvWriter& writer,
                     ProgressSink progress);

// One sample's `length` bytes (1..SAMPLE_BUFFER_SIZE), last byte first: read straight
// into the writer's output stage and reversed there; passed over, unread, for a sink that
// keeps nothing.
void transferSampleData(ModSource& source, KvWriter& writer, std::int32_t length);
