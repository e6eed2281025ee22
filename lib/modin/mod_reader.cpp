#include "modin/mod_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "common/byte_order.h"

namespace {

constexpr std::array<const char*, 2> ACCEPTED_TAGS = {"M.K.", "FLT4"};

// A loop length word of 1 is how trackers write "no loop"; both words 0 mean the same.
constexpr std::int32_t NO_LOOP_LENGTH_WORD = 1;

// Tags of modules the converter does not take, so that a refusal can say what the file is.
struct OtherKind {
    const char* tag;
    const char* kind;
};
constexpr OtherKind OTHER_KINDS[] = {
    {"M!K!", "a 4-channel module with more than 64 patterns"},
    {"M&K!", "a 4-channel module of an early tracker"},
    {"N.T.", "a 4-channel module of an early tracker"},
    {"4CHN", "a 4-channel module of a PC tracker"},
    {"2CHN", "a 2-channel module"},
    {"6CHN", "a 6-channel module"},
    {"8CHN", "an 8-channel module"},
    {"FLT8", "an 8-channel module"},
    {"CD81", "an 8-channel module"},
    {"OKTA", "an 8-channel module"},
    {"OCTA", "an 8-channel module"},
    {"TDZ1", "a 1-channel module"},
    {"TDZ2", "a 2-channel module"},
    {"TDZ3", "a 3-channel module"},
};

bool tagIs(const ModTag& tag, const char* text) { return std::memcmp(tag.data(), text, tag.size()) == 0; }

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// "an 8-channel", "an 11-channel", "an 18-channel": the article goes by how the number
// is said.
std::string channelModule(const std::string& count) {
    bool vowel = count[0] == '8' || count == "11" || count == "18";
    return (vowel ? "an " : "a ") + count + "-channel module";
}

}  // namespace

ModTag readModTag(ModSource& source) {
    ModTag tag;
    source.seek(MOD_TAG_OFFSET);
    source.read(tag.data(), tag.size());
    return tag;
}

bool isAcceptedTag(const ModTag& tag) {
    for (const char* accepted : ACCEPTED_TAGS) {
        if (tagIs(tag, accepted)) return true;
    }
    return false;
}

std::string otherModuleKind(const ModTag& tag) {
    for (const OtherKind& other : OTHER_KINDS) {
        if (tagIs(tag, other.tag)) return other.kind;
    }
    // "10CH" to "32CH" and "xCHN": the channel count is written in the tag.
    if (isDigit(tag[0]) && isDigit(tag[1]) && tag[2] == 'C' && tag[3] == 'H') {
        return channelModule({char(tag[0]), char(tag[1])});
    }
    if (isDigit(tag[0]) && tag[1] == 'C' && tag[2] == 'H' && tag[3] == 'N') {
        return channelModule({char(tag[0])});
    }
    return "";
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

bool loopOutsideData(std::int32_t length, std::int32_t loopStartWord, std::int32_t loopLengthWord) {
    bool hasLoop = loopLengthWord != NO_LOOP_LENGTH_WORD && !(loopStartWord == 0 && loopLengthWord == 0);
    return length > 0 && hasLoop && 2 * (loopStartWord + loopLengthWord) > length;
}

ModFileHeader parseModFileHeader(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, MOD_HEADER_SIZE> whole{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), whole.size()), whole.begin());
    auto at = [&whole](std::int64_t offset) { return whole.data() + offset; };

    ModFileHeader file;
    std::copy_n(at(0), file.title.size(), file.title.begin());
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const std::uint8_t* field = at(sampleHeaderOffset(k));
        ModSampleFields& sample = file.samples[static_cast<std::size_t>(k)];
        std::copy_n(field, sample.name.size(), sample.name.begin());
        sample.lengthWord = readWordBE(field + SAMPLE_LENGTH_FIELD);
        sample.finetune = field[SAMPLE_FINETUNE_FIELD];
        sample.volume = field[SAMPLE_VOLUME_FIELD];
        sample.loopStartWord = readWordBE(field + SAMPLE_LOOP_START_FIELD);
        sample.loopLengthWord = readWordBE(field + SAMPLE_LOOP_LENGTH_FIELD);
    }
    file.songLength = *at(SONG_LENGTH_OFFSET);
    file.restart = *at(RESTART_OFFSET);
    std::copy_n(at(ORDER_TABLE_OFFSET), file.orders.size(), file.orders.begin());
    std::copy_n(at(MOD_TAG_OFFSET), file.tag.size(), file.tag.begin());
    return file;
}

ModFileHeader readModFileHeader(ModSource& source) {
    std::array<std::uint8_t, MOD_HEADER_SIZE> block;
    source.seek(0);
    source.read(block.data(), block.size());
    return parseModFileHeader(block);
}

std::optional<std::string> deriveModHeader(const ModFileHeader& file, std::int64_t fileLength, ModHeader& header) {
    std::int32_t sampleBytes = 0;
    for (int k = 1; k <= SAMPLE_COUNT; ++k) {
        const ModSampleFields& fields = file.samples[static_cast<std::size_t>(k)];
        std::int32_t lengthWord = fields.lengthWord;
        if (lengthWord > MAX_SAMPLE_WORD) {
            return ("sample " + std::to_string(k) + " is longer than " +
                           std::to_string(MAX_SAMPLE_LENGTH) + " bytes");
        }
        SampleInfo& sample = header.samples[static_cast<std::size_t>(k)];
        sample.length = 2 * lengthWord;
        sample.volume = static_cast<std::int16_t>(fields.volume / 2);
        std::int32_t loopStartWord = fields.loopStartWord;
        std::int32_t loopLengthWord = fields.loopLengthWord;
        convertLoop(sample, loopStartWord, loopLengthWord);
        if (loopOutsideData(sample.length, loopStartWord, loopLengthWord)) header.loopsOutsideData |= 1u << k;
        sampleBytes += sample.length;
    }

    header.orderList.songLength = file.songLength;
    for (int i = 0; i < ORDER_TABLE_SIZE; ++i) {
        std::uint8_t order = file.orders[static_cast<std::size_t>(i)];
        header.orderList.orders[static_cast<std::size_t>(i)] = order;
        header.namedPatterns = std::max<std::int16_t>(header.namedPatterns, static_cast<std::int16_t>(order + 1));
    }

    // Everything between the header and the sample data counts as patterns, trailing
    // bytes included. Worked in 64 bits so that files of 2 GiB and more are refused
    // rather than wrapped; division truncates toward zero, so a short file gives 0 or a
    // negative count and no pattern.
    std::int64_t patternCount = (fileLength - MOD_HEADER_SIZE - sampleBytes) / PATTERN_SIZE;
    if (patternCount > MAX_PATTERN_CHUNKS) {
        return ("the file length gives " + std::to_string(patternCount) +
                       " patterns, more than " + std::to_string(MAX_PATTERN_CHUNKS));
    }
    header.patternCount = static_cast<std::int16_t>(patternCount);
    return std::nullopt;
}

std::optional<std::string> readModHeader(ModSource& source, ModHeader& header) {
    // The converter never looks at the title: the header is taken in one read from the
    // first sample header on, and the title's bytes are left 0.
    std::array<std::uint8_t, MOD_HEADER_SIZE> block{};
    source.seek(SAMPLE_HEADERS_OFFSET);
    source.read(block.data() + SAMPLE_HEADERS_OFFSET, block.size() - SAMPLE_HEADERS_OFFSET);
    return deriveModHeader(parseModFileHeader(block), source.length(), header);
}
