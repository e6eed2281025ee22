// The module report in memory: what it shows of the MOD header, read once from the
// file's record of every field: the title and names as the file holds them, the sample
// headers before anything is halved, the positions the song plays, the pattern count,
// and the samples the converter refuses or changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modbuild/mod_builder.h"
#include "report/mod_report.h"

namespace {

ModReport reportOf(const std::vector<std::uint8_t>& image) {
    return reportModule("TUNE.MOD", image, false, TextStyle::plain());
}

TEST(HeaderReport, ShowsTheHeaderAsTheFileHoldsIt) {
    ModSample loud{.lengthWords = 100, .volume = 0x50, .loopStartWords = 10, .loopLengthWords = 20};
    loud.name = "lead  ";  // trailing blanks are not part of the name
    ModSample named{.lengthWords = 0};
    named.name = "a comment line";
    std::vector<std::uint8_t> image = ModBuilder()
                                          .title("my tune  ")
                                          .sample(2, loud)
                                          .sample(5, named)
                                          .orders({0, 1, 0, 7})
                                          .songLength(3)
                                          .patterns(2)
                                          .build();
    ModReport report = reportOf(image);
    EXPECT_EQ(report.verdict, ModReport::Verdict::Converts);
    EXPECT_EQ(report.title, "my tune");
    EXPECT_EQ(report.tag, "M.K.");
    EXPECT_EQ(report.songLength, 3);
    EXPECT_EQ(report.orders, (std::vector<int>{0, 1, 0}));  // the song's positions only
    EXPECT_EQ(report.patternCount, 2);
    // Samples with data or a name, in order, as the file holds them.
    ASSERT_EQ(report.samples.size(), 2u);
    const ModSampleHeader& lead = report.samples[0];
    EXPECT_EQ(lead.number, 2);
    EXPECT_EQ(lead.name, "lead");
    EXPECT_EQ(lead.length, 200);
    EXPECT_EQ(lead.volume, 0x50);  // not halved
    EXPECT_EQ(lead.loopStart, 20);
    EXPECT_EQ(lead.loopLength, 40);
    EXPECT_EQ(report.samples[1].number, 5);
    EXPECT_EQ(report.samples[1].name, "a comment line");
    EXPECT_EQ(report.samples[1].length, 0);
    // The volume above 64 is a change the report names, at its sample.
    const Loss* volume = nullptr;
    for (const Loss& loss : report.losses) {
        if (loss.kind == "sample-volume") volume = &loss;
    }
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->count, 1);
    ASSERT_EQ(volume->places.size(), 1u);
    EXPECT_EQ(volume->places[0].sample, 2);
    EXPECT_EQ(volume->places[0].value, 0x50);
}

// A sample longer than a KV file holds refuses the module; the report still shows every
// sample header, the long one with its whole length.
TEST(HeaderReport, ALongSampleRefusesTheModuleAndIsShownWhole) {
    std::vector<std::uint8_t> image =
        ModBuilder().sample(1, {.lengthWords = 0x8000, .volume = 64}).sample(3, {.lengthWords = 4}).orders({0}).build();
    ModReport report = reportOf(image);
    EXPECT_EQ(report.verdict, ModReport::Verdict::Refused);
    EXPECT_EQ(report.reason, "sample 1 is longer than 65534 bytes");
    ASSERT_EQ(report.samples.size(), 2u);
    EXPECT_EQ(report.samples[0].length, 65536);
    EXPECT_EQ(report.samples[1].number, 3);
    EXPECT_EQ(report.samples[1].length, 8);
}

// A file too short for a tag is no module, and its title is still read where it is held.
TEST(HeaderReport, AFileWithoutATagIsNoModule) {
    std::vector<std::uint8_t> image = ModBuilder().title("cut").orders({0}).build();
    image.resize(500);
    ModReport report = reportOf(image);
    EXPECT_EQ(report.verdict, ModReport::Verdict::NotAMod);
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(moduleTitle(image), "cut");
    EXPECT_EQ(moduleTitle(std::vector<std::uint8_t>{'a', 'b'}), "ab");
}

}  // namespace
