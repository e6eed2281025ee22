#pragma once
// Reads the 1084-byte MOD header into the ModHeader: sample lengths, volumes and loops
// converted for the KV file, the order list, and the pattern count from the file length.
#include "core/progress_sink.h"
#include "modin/mod_header.h"
#include "modin/mod_source.h"

// True when the tag at MOD_TAG_OFFSET is "M.K." or "FLT4" (bytes missing from a short
// file count as 0). Leaves the source at MOD_HEADER_SIZE.
bool hasModTag(ModSource& source);

// Fills samples 1..31, the order list and the pattern count, drawing the progress before
// each sample header; leaves the source at MOD_HEADER_SIZE. Refuses, with a
// ConversionError for the source, a sample longer than 65,534 bytes and a file whose
// length gives more than 256 patterns.
void readModHeader(ModSource& source, ModHeader& header, ProgressSink progress);

// The loop of one sample as offsets into its reversed data (both NO_LOOP for none).
void convertLoop(SampleInfo& sample, std::int32_t loopStartWord, std::int32_t loopLengthWord);
