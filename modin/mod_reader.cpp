#include "modin/mod_reader.h"

#include <array>
#include <cstring>
#include <string>

#include "core/byte_order.h"
#include "core/conversion_error.h"

namespace {

constexpr std::array<const char*, 2> ACCEPTED_TAGS = {"M.K.", "FLT4"};

// A loop length word of 1 is how trackers write "no loop"; both words 0 mean the same.
constexpr std::int32_t NO_LOOP_LENGTH_WORD = 1;

}  // namespace

bool hasModTag(ModSource& source) {
    std::uint8_t tag[MOD_TAG_SIZE];
    source.seek(MOD_TAG_OFFSET);
    source.read(tag, sizeof tag);
    for (const char* accepted : ACCEPTED_TAGS) {
        if (std::memcmp(tag, accepted, sizeof tag) == 0) return true;
    }
    return false;
}

void convertLoop(SampleInfo& sample, std::int32_t loopStartWord, std::int32_t loopLengthWord) {
    if (loopLengthWord == NO_LOOP_LENGTH_WORD || (loopStartWord == 0 && loopLengthWord == 0)) {
        sample.loopEnd = NO_LOOP;
        sample.loopStart = NO_LOOP;
        return;
    }
    // The data is stored back to front, so the loop's end in the MOD sample becomes the
    // start in the stored data and the bounds trade places. A loop that runs past the
    // sample's end would start before byte 0: only the lower bound is raised, the upper
    // one is kept as computed (it may even be negative when the loop starts past the end).
    std::int32_t start = 2 * loopStartWord;
    std::int32_t length = 2 * loopLengthWord;
    sample.loopEnd = sample.length - start;
    sample.loopStart = sample.loopEnd - length;
    if (sample.loopStart < 0) sample.loopStart = 0;
}

void readModHeader(ModSource& source, ModHeader& header, ProgressSink progress) {
    // The header is taken in one read and walked field by field; the progress still shows
    // the file offset of each sample header as it is taken.
    std::array<std::uint8_t, MOD_HEADER_SIZE - SAMPLE_HEADERS_OFFSET> block;
    source.seek(SAMPLE_HEADERS_OFFSET);
    source.read(block.data(), block.size());

    std::int32_t sampleBytes = 0;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        std::int64_t offset = SAMPLE_HEADERS_OFFSET + SAMPLE_HEADER_SIZE * (k - 1);
        progress.draw(static_cast<std::int32_t>(offset));
        const std::uint8_t* field = block.data() + (offset - SAMPLE_HEADERS_OFFSET);

        std::int32_t lengthWord = readWordBE(field + SAMPLE_LENGTH_FIELD);
        if (lengthWord > MAX_SAMPLE_WORD) {
            throw ConversionError(ErrorSide::Source, 0,
                                  "sample " + std::to_string(k) + " is longer than " +
                                      std::to_string(2 * MAX_SAMPLE_WORD) + " bytes");
        }
        SampleInfo& sample = header.samples[static_cast<std::size_t>(k)];
        sample.length = 2 * lengthWord;
        sample.volume = static_cast<std::int16_t>(field[SAMPLE_VOLUME_FIELD] / 2);
        convertLoop(sample, readWordBE(field + SAMPLE_LOOP_START_FIELD),
                    readWordBE(field + SAMPLE_LOOP_LENGTH_FIELD));
        sampleBytes += sample.length;
    }

    const std::uint8_t* song = block.data() + (SONG_LENGTH_OFFSET - SAMPLE_HEADERS_OFFSET);
    header.orderList.songLength = song[0];
    const std::uint8_t* orders = block.data() + (ORDER_TABLE_OFFSET - SAMPLE_HEADERS_OFFSET);
    for (int i = 0; i < ORDER_TABLE_SIZE; ++i) {
        header.orderList.orders[static_cast<std::size_t>(i)] = orders[i];
    }

    // Everything between the header and the sample data counts as patterns, trailing
    // bytes included. Worked in 64 bits so that files of 2 GiB and more are refused
    // rather than wrapped; division truncates toward zero, so a short file gives 0 or a
    // negative count and no pattern.
    std::int64_t patternCount = (source.length() - MOD_HEADER_SIZE - sampleBytes) / PATTERN_SIZE;
    if (patternCount > MAX_PATTERNS) {
        throw ConversionError(ErrorSide::Source, 0,
                              "the file length gives " + std::to_string(patternCount) +
                                  " patterns, more than " + std::to_string(MAX_PATTERNS));
    }
    header.patternCount = static_cast<std::int16_t>(patternCount);
}
