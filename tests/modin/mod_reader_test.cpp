// The MOD header as the converter keeps it: byte lengths, halved volumes, loops turned
// into offsets of the reversed data, the order list, and the pattern count that comes
// from the file length alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbuild/mod_builder.h"
#include "modin/mod_reader.h"
#include "mod_samples.h"

using coretest::looping;
using coretest::sampleOf;

namespace {

ModHeader readHeader(const std::vector<std::uint8_t>& image) {
    ModSource source = ModSource::fromMemory(image);
    ModHeader header;
    EXPECT_EQ(readModHeader(source, header), std::nullopt);
    EXPECT_EQ(source.position(), MOD_HEADER_SIZE);
    return header;
}

struct SampleCase {
    std::string what;
    ModSample sample;
    std::int32_t length;
    std::int16_t volume;
    std::int32_t loopEnd;
    std::int32_t loopStart;
};

// One module carries every case, sample k holding case k, so a sample stored in the
// wrong record fails as well.
TEST(ModReader, SampleLengthsVolumesAndLoops) {
    const std::vector<SampleCase> cases = {
        {"empty slot, loop words 0 and 1", sampleOf(0, 0), 0, 0, NO_LOOP, NO_LOOP},
        {"empty slot, loop words 0 and 0",
         looping(sampleOf(0, 0), 0, 0), 0, 0, NO_LOOP, NO_LOOP},
        {"loop length word 1 is no loop whatever the start",
         looping(sampleOf(500, 64), 100, 1), 1000, 32, NO_LOOP, NO_LOOP},
        {"loop length word 0 with a start is a loop",
         looping(sampleOf(500, 63), 100, 0), 1000,
         31, 800, 800},
        {"loop over the whole sample",
         looping(sampleOf(500, 1), 0, 500), 1000, 0,
         1000, 0},
        {"loop inside the sample",
         looping(sampleOf(500, 0), 100, 50), 1000, 0,
         800, 700},
        {"loop past the end raises only the start",
         looping(sampleOf(500, 0xFF), 100, 500),
         1000, 127, 800, 0},
        {"loop starting past the end keeps a negative end",
         looping(sampleOf(50, 64), 60, 4), 100, 32,
         -20, 0},
        {"length word 0x4000 is doubled in 32 bits", sampleOf(0x4000), 32768, 32, NO_LOOP,
         NO_LOOP},
        {"length word 0x7FFF", sampleOf(0x7FFF), 65534, 32, NO_LOOP, NO_LOOP},
        {"loop words of 0x8000 and more are worked in 32 bits",
         looping(sampleOf(0x7FFF), 0x8000, 0x10), 65534, 32,
         -2, 0},
        {"loop length word 0xFFFF",
         looping(sampleOf(100), 0, 0xFFFF), 200, 32, 200, 0},
    };
    ModBuilder mod;
    for (std::size_t i = 0; i < cases.size(); ++i) mod.sample(static_cast<int>(i + 1), cases[i].sample);
    ModHeader header = readHeader(mod.build());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1) + ": " + cases[i].what);
        const SampleInfo& sample = header.samples[i + 1];
        EXPECT_EQ(sample.length, cases[i].length);
        EXPECT_EQ(sample.volume, cases[i].volume);
        EXPECT_EQ(sample.loopEnd, cases[i].loopEnd);
        EXPECT_EQ(sample.loopStart, cases[i].loopStart);
    }
    const SampleInfo& defaults = header.samples[0];
    EXPECT_EQ(defaults.volume, 32);
    EXPECT_EQ(defaults.length, 0);
    EXPECT_EQ(defaults.loopEnd, 0);
    EXPECT_EQ(defaults.loopStart, 0);
}

TEST(ModReader, SongLengthAndOrdersAreTakenWholeAsBytes) {
    std::vector<int> orders(128, 0);
    orders[0] = 0x80;
    orders[1] = 0xFF;
    orders[127] = 7;  // the last entry of the table, far beyond the song length
    ModHeader header = readHeader(ModBuilder().orders(orders).songLength(200).build());
    EXPECT_EQ(header.orderList.songLength, 200);
    EXPECT_EQ(header.orderList.orders[0], 128);
    EXPECT_EQ(header.orderList.orders[1], 255);
    EXPECT_EQ(header.orderList.orders[127], 7);

    header = readHeader(ModBuilder().orders({3}).songLength(0).build());
    EXPECT_EQ(header.orderList.songLength, 0);
    EXPECT_EQ(header.orderList.orders[0], 3);
}

struct CountCase {
    std::string name;
    std::ptrdiff_t sizeChange;  // bytes added to (or cut from) a file of 2 patterns
    std::int16_t patternCount;
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class PatternCount : public testing::TestWithParam<CountCase> {};

// Sample bytes T = 2000 + 1000 (one looping, one not: every sample counts).
TEST_P(PatternCount, ComesFromFileLengthTruncatedTowardZero) {
    ModBuilder mod;
    mod.sample(1, sampleOf(1000));
    mod.sample(4, looping(sampleOf(500), 10, 20));
    mod.patterns(2);
    std::vector<std::uint8_t> image = mod.build();
    ASSERT_EQ(image.size(), 1084u + 2 * 1024 + 3000);
    std::ptrdiff_t size = static_cast<std::ptrdiff_t>(image.size()) + GetParam().sizeChange;
    image.resize(static_cast<std::size_t>(size), 0xEE);
    EXPECT_EQ(readHeader(image).patternCount, GetParam().patternCount);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatternCount,
    testing::Values(CountCase{"Exact", 0, 2}, CountCase{"Trailing1023BytesAddNothing", 1023, 2},
                    CountCase{"Trailing1024BytesAddOne", 1024, 3},
                    CountCase{"OneByteShortOfTwo", -1, 1},
                    CountCase{"ShortOfHeaderPlusSamplesBy1GivesZero", -2049, 0},
                    CountCase{"ShortOfHeaderPlusSamplesBy500GivesZero", -2548, 0},
                    CountCase{"ShortBy1024GivesMinus1", -3072, -1},
                    CountCase{"ShortBy1025StillMinus1", -3073, -1},
                    CountCase{"ShortBy1500GivesMinus1", -3548, -1}),
    [](const testing::TestParamInfo<CountCase>& p) { return p.param.name; });

}  // namespace

namespace {

ModTag tagOf(const std::string& text) {
    ModTag tag{};
    for (std::size_t i = 0; i < tag.size(); ++i) tag[i] = static_cast<std::uint8_t>(text.at(i));
    return tag;
}

// Every kind of module the reader can name, so that a refusal says what the file is and a
// target holding any of them is never replaced by KV data; the tags it takes are no other
// kind, and a tag of no known kind names none. The answers are written out as a person
// would say them ("an eleven-", "an eighteen-channel module"), not computed.
TEST(ModReader, EveryOtherKindOfModuleIsNamedByItsTag) {
    const std::vector<std::pair<std::string, std::string>> named = {
        {"M!K!", "a 4-channel module with more than 64 patterns"},
        {"M&K!", "a 4-channel module of an early tracker"},
        {"N.T.", "a 4-channel module of an early tracker"},
        {"4CHN", "a 4-channel module of a PC tracker"},
        {"TDZ1", "a 1-channel module"},
        {"1CHN", "a 1-channel module"},
        {"2CHN", "a 2-channel module"},
        {"TDZ2", "a 2-channel module"},
        {"3CHN", "a 3-channel module"},
        {"TDZ3", "a 3-channel module"},
        {"5CHN", "a 5-channel module"},
        {"6CHN", "a 6-channel module"},
        {"7CHN", "a 7-channel module"},
        {"8CHN", "an 8-channel module"},
        {"FLT8", "an 8-channel module"},
        {"CD81", "an 8-channel module"},
        {"OKTA", "an 8-channel module"},
        {"OCTA", "an 8-channel module"},
        {"9CHN", "a 9-channel module"},
        {"10CH", "a 10-channel module"},
        {"11CH", "an 11-channel module"},
        {"12CH", "a 12-channel module"},
        {"13CH", "a 13-channel module"},
        {"14CH", "a 14-channel module"},
        {"15CH", "a 15-channel module"},
        {"16CH", "a 16-channel module"},
        {"17CH", "a 17-channel module"},
        {"18CH", "an 18-channel module"},
        {"19CH", "a 19-channel module"},
        {"20CH", "a 20-channel module"},
        {"21CH", "a 21-channel module"},
        {"22CH", "a 22-channel module"},
        {"23CH", "a 23-channel module"},
        {"24CH", "a 24-channel module"},
        {"25CH", "a 25-channel module"},
        {"26CH", "a 26-channel module"},
        {"27CH", "a 27-channel module"},
        {"28CH", "a 28-channel module"},
        {"29CH", "a 29-channel module"},
        {"30CH", "a 30-channel module"},
        {"31CH", "a 31-channel module"},
        {"32CH", "a 32-channel module"},
    };
    for (const auto& [tag, kind] : named) {
        EXPECT_EQ(otherModuleKind(tagOf(tag)), kind) << tag;
        EXPECT_FALSE(isAcceptedTag(tagOf(tag))) << tag;
    }
    for (const char* unknown : {"M.K.", "FLT4", "\0\0\0\0", "ABCD", "1xCH", "x1CH", "10CX", "0CHX", "xCHN", "FLT6"}) {
        EXPECT_EQ(otherModuleKind(tagOf(std::string(unknown, 4))), "") << unknown;
    }
    EXPECT_TRUE(isAcceptedTag(tagOf("M.K.")));
    EXPECT_TRUE(isAcceptedTag(tagOf("FLT4")));
}

std::string textOf(const auto& field) { return std::string(field.begin(), field.end()); }

// The header as the file holds it, every field, before anything is halved or converted:
// what the reports show of a module comes from this record.
TEST(ModReader, TheFileHeaderKeepsEveryFieldAsWritten) {
    ModSample first = looping(sampleOf(0x7FFF, 0xFF), 0x1234, 0x0201);
    first.finetune = 0x0F;
    first.name = "a name of 22 letters!!";
    ModSample last = sampleOf(3, 64);
    last.finetune = 0xF8;  // the high nibble is kept too
    last.name = "kick";
    std::vector<std::uint8_t> image = ModBuilder()
                                          .title("Twenty letters title")
                                          .tag("FLT4")
                                          .sample(1, first)
                                          .sample(31, last)
                                          .orders({7, 0x80, 0xFF})
                                          .songLength(200)
                                          .build();
    image[951] = 0x7F;  // the restart byte, which no builder call sets

    ModFileHeader file = parseModFileHeader(image);
    EXPECT_EQ(textOf(file.title), "Twenty letters title");
    const ModSampleFields& one = file.samples[1];
    EXPECT_EQ(textOf(one.name), "a name of 22 letters!!");
    EXPECT_EQ(one.lengthWord, 0x7FFF);
    EXPECT_EQ(one.finetune, 0x0F);
    EXPECT_EQ(one.volume, 0xFF);
    EXPECT_EQ(one.loopStartWord, 0x1234);
    EXPECT_EQ(one.loopLengthWord, 0x0201);
    const ModSampleFields& thirtyFirst = file.samples[31];
    EXPECT_EQ(textOf(thirtyFirst.name), std::string("kick") + std::string(18, '\0'));
    EXPECT_EQ(thirtyFirst.lengthWord, 3);
    EXPECT_EQ(thirtyFirst.finetune, 0xF8);
    EXPECT_EQ(thirtyFirst.volume, 64);
    EXPECT_EQ(thirtyFirst.loopStartWord, 0);
    EXPECT_EQ(thirtyFirst.loopLengthWord, 1);
    EXPECT_EQ(file.samples[2].lengthWord, 0);
    EXPECT_EQ(file.songLength, 200);
    EXPECT_EQ(file.restart, 0x7F);
    EXPECT_EQ(file.orders[0], 7);
    EXPECT_EQ(file.orders[1], 0x80);
    EXPECT_EQ(file.orders[2], 0xFF);
    EXPECT_EQ(file.orders[3], 0);
    EXPECT_EQ(textOf(file.tag), "FLT4");

    // Read from a source, the same record, and the source stands where the patterns begin.
    ModSource source = ModSource::fromMemory(image);
    ModFileHeader read = readModFileHeader(source);
    EXPECT_EQ(source.position(), MOD_HEADER_SIZE);
    EXPECT_EQ(textOf(read.title), textOf(file.title));
    EXPECT_EQ(read.samples[1].loopLengthWord, 0x0201);
    EXPECT_EQ(read.restart, 0x7F);
    EXPECT_EQ(textOf(read.tag), "FLT4");

    // A file cut short reads as zeros past its end.
    std::vector<std::uint8_t> cut(image.begin(), image.begin() + 960);
    ModFileHeader shortFile = parseModFileHeader(cut);
    EXPECT_EQ(shortFile.songLength, 200);
    EXPECT_EQ(shortFile.orders[7], 0);
    EXPECT_EQ(textOf(shortFile.tag), std::string(4, '\0'));
}

}  // namespace
