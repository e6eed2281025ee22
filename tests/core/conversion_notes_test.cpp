// What a conversion reports about a module beside the KV file: song positions that name
// patterns the file lacks, sample data cut off, bytes left after the last sample, and the
// cells whose effects the KV engine does not play. None of it changes the KV bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/convert_module.h"
#include "modbuild/mod_builder.h"
#include "mod_samples.h"
#include "patterns/unplayed_effects.h"

using coretest::sampleOf;

namespace {

MemoryConversion converted(const std::vector<std::uint8_t>& image) {
    MemoryConversion result = convertInMemory(image);
    EXPECT_EQ(result.outcome, MemoryConversion::Outcome::Converted) << result.reason;
    return result;
}

TEST(ConversionNotes, CleanModuleHasNone) {
    ModBuilder mod;
    mod.sample(1, sampleOf(100)).orders({0, 0}).cell(0, 0, 1, cellOf(428, 1, 12, 64));
    EXPECT_TRUE(converted(mod.build()).notes.empty());
}

TEST(ConversionNotes, SongPositionsNamingMissingPatternsListEachPatternOnce) {
    ModBuilder mod;
    mod.patterns(2).orders({0, 5, 1, 3, 5, 2});
    ConversionNotes notes = converted(mod.build()).notes;
    EXPECT_EQ(notes.missingPatterns, (std::vector<int>{2, 3, 5}));
}

TEST(ConversionNotes, OnlyTheSongLengthsPositionsCount) {
    ModBuilder mod;
    mod.patterns(1).orders({0, 7}).songLength(1);
    EXPECT_TRUE(converted(mod.build()).notes.missingPatterns.empty());
}

TEST(ConversionNotes, CutSampleDataAndTrailingBytesAreCounted) {
    ModBuilder mod;
    mod.sample(1, sampleOf(600)).patterns(1);
    std::vector<std::uint8_t> image = mod.build();

    // The pattern count comes from the length, so a file cut by less than a pattern loses
    // its pattern and reads the rest as sample data and trailing bytes; one cut by more
    // lacks sample data.
    std::vector<std::uint8_t> cut(image.begin(), image.end() - 250);
    EXPECT_EQ(converted(cut).notes.missingSampleBytes, 0);
    EXPECT_EQ(converted(cut).notes.trailingBytes, 1024 - 250);
    cut.resize(cut.size() - 1024);
    EXPECT_EQ(converted(cut).notes.missingSampleBytes, 250);
    EXPECT_EQ(converted(cut).notes.trailingBytes, 0);

    // Far shorter than its samples, the file gives a negative pattern count, which takes
    // no bytes: what follows the header is all sample data, and the rest of it is missing.
    ModBuilder large;
    large.sample(1, sampleOf(5000)).patterns(1);
    std::vector<std::uint8_t> far = large.build();
    far.resize(MOD_HEADER_SIZE + 1024 + 500);
    EXPECT_EQ(converted(far).notes.missingSampleBytes, 10000 - 1024 - 500);
    EXPECT_EQ(converted(far).notes.trailingBytes, 0);

    std::vector<std::uint8_t> longer = image;
    longer.resize(image.size() + 1023, 0x55);
    MemoryConversion result = converted(longer);
    EXPECT_EQ(result.notes.trailingBytes, 1023);
    EXPECT_EQ(result.notes.missingSampleBytes, 0);
    EXPECT_EQ(result.kv, converted(image).kv) << "trailing bytes never reach the KV file";
}

struct EffectCase {
    ModCell cell;
    bool unplayed;
};

// One cell per row of the rule table, with the kind it counts as: the effect number, but
// for the extended commands that change the song's timing, E6x and EEx. (The analysis
// that counts them over a song is tests/report's.)
TEST(ConversionNotes, UnplayedEffectsAndTheirKinds) {
    const std::vector<EffectCase> cases = {
        {cellOf(428, 1, 0, 0), false},    {cellOf(428, 1, 0, 0x37), true},   // arpeggio
        {cellOf(0, 0, 1, 3), false},      {cellOf(0, 0, 2, 3), false},      {cellOf(0, 0, 3, 3), false},
        {cellOf(428, 0, 4, 0x44), true},  {cellOf(0, 0, 5, 1), true},       {cellOf(0, 0, 6, 1), true},
        {cellOf(0, 0, 7, 0x11), true},    {cellOf(428, 1, 8, 0), true},     {cellOf(0, 0, 9, 8), true},
        {cellOf(0, 0, 10, 1), false},     {cellOf(428, 0, 10, 1), false},   {cellOf(0, 1, 10, 1), false},
        {cellOf(428, 1, 10, 1), true},    {cellOf(428, 1, 10, 0), false},     {cellOf(0, 0, 11, 0), true},      {cellOf(0, 0, 12, 9), false},
        {cellOf(0, 0, 13, 0), false},     {cellOf(0, 0, 13, 0x10), true},   {cellOf(0, 0, 14, 0x61), true},
        {cellOf(0, 0, 14, 0xE2), true},   {cellOf(0, 0, 14, 0x91), true},   {cellOf(0, 0, 14, 0x52), true},
        {cellOf(0, 0, 15, 1), false},     {cellOf(0, 0, 15, 31), false},    {cellOf(0, 0, 15, 0), true},
        {cellOf(0, 0, 15, 32), true},     {cellOf(0, 0, 15, 125), true},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const ModCell& cell = cases[k].cell;
        PatternCell decoded{cell.period, static_cast<std::int16_t>(cell.instrument),
                            static_cast<std::int16_t>(cell.effect), static_cast<std::int16_t>(cell.param)};
        EXPECT_EQ(isUnplayedEffect(decoded), cases[k].unplayed)
            << "effect " << cell.effect << " parameter " << cell.param;
        int kind = cell.effect;
        if (cell.effect == 14 && (cell.param >> 4) == 6) kind = KIND_PATTERN_LOOP;
        if (cell.effect == 14 && (cell.param >> 4) == 0xE) kind = KIND_PATTERN_DELAY;
        if (cell.effect == 14 && (cell.param >> 4) == 9) kind = KIND_RETRIGGER;
        if (cell.effect == 14 && (cell.param >> 4) == 5) kind = KIND_SET_FINETUNE;
        if (cell.effect == 15 && cell.param == 0) kind = KIND_SPEED_ZERO;
        EXPECT_EQ(unplayedKind(decoded), kind) << "effect " << cell.effect << " parameter " << cell.param;
    }
}

}  // namespace
