#pragma once
// Reads the 1084-byte MOD header into the ModHeader: sample lengths, volumes and loops
// converted for the KV file, the order list, and the pattern count from the file length.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "modin/mod_header.h"
#include "modin/mod_source.h"

using ModTag = std::array<std::uint8_t, MOD_TAG_SIZE>;

// The four bytes at MOD_TAG_OFFSET; bytes missing from a short file count as 0.
ModTag readModTag(ModSource& source);
// "M.K." or "FLT4": the four-channel, 31-sample modules the converter takes.
bool isAcceptedTag(const ModTag& tag);
// For the tag of another known kind of module, what it is ("a 6-channel module"); empty
// for a tag of no known kind.
std::string otherModuleKind(const ModTag& tag);

// The header's fields from the module's first bytes; bytes past the end of `bytes` count
// as 0.
ModFileHeader parseModFileHeader(std::span<const std::uint8_t> bytes);
// The header's fields from offsets 0..1083 of the source; the source is left at 1084.
ModFileHeader readModFileHeader(ModSource& source);

// The converter's record from the file's: samples 1..31 converted, the order list, and the
// pattern count from the file's length. Returns why the module is refused, as readModHeader.
std::optional<std::string> deriveModHeader(const ModFileHeader& file, std::int64_t fileLength, ModHeader& header);

// Fills samples 1..31, the order list and the pattern count. Returns why the module is
// refused (a sample longer than MAX_SAMPLE_LENGTH bytes, a file length that gives more
// than MAX_PATTERN_CHUNKS patterns), or nothing when it converts.
std::optional<std::string> readModHeader(ModSource& source, ModHeader& header);

// The file offset of sample header k, 1..31.
constexpr std::int64_t sampleHeaderOffset(int k) {
    return SAMPLE_HEADERS_OFFSET + SAMPLE_HEADER_SIZE * (k - 1);
}

// The loop of one sample as offsets into its reversed data (both NO_LOOP for none).
void convertLoop(SampleInfo& sample, std::int32_t loopStartWord, std::int32_t loopLengthWord);

// Whether a sample of `length` bytes has a loop, as convertLoop takes it, that ends past
// its data.
bool loopOutsideData(std::int32_t length, std::int32_t loopStartWord, std::int32_t loopLengthWord);
