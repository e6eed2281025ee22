// kavrin --adapt against libopenmpt, an independent player of the original module: for
// each kind --adapt adapts, at speeds 1, 3, 6, 7 and 31, every row of the adapted KV song
// (as the playback model plays it) ends within 10 cents and 1 dB of what libopenmpt plays,
// (note starts are the events' kinds, which --adapt keeps); libopenmpt also ends each row
// at the answers the core tests hold the events to. The plain conversion of the same
// modules does not, for every kind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/convert_module.h"
#include "tests/core/adapt_cases.h"
#include "tests/kvplay/openmpt_rows.h"

namespace {

constexpr std::size_t ROWS_COMPARED = 8;  // every answer lies in the first rows
constexpr double DECIBELS_MATCHED = 1;
constexpr double USUAL_CLOCK = 3546895.0;

std::vector<ModelRow> modelOf(const std::vector<std::uint8_t>& module, bool adapt) {
    MemoryConversion conversion = convertInMemory(module, ConvertOptions{adapt});
    EXPECT_EQ(conversion.outcome, MemoryConversion::Outcome::Converted);
    return modelRows(conversion.kv);
}

// The rows where the two differ: a note start, sound, more than 10 cents or 1 dB.
int rowsApart(const std::vector<ModelRow>& model, const std::vector<HeardRow>& heard, const std::string& name,
              bool report) {
    int apart = 0;
    for (std::size_t k = 0; k < ROWS_COMPARED && k < model.size() && k < heard.size(); ++k) {
        for (std::size_t c = 0; c < CHANNEL_COUNT; ++c) {
            const HeardSound& ours = model[k].channels[c];
            const HeardSound& theirs = heard[k].channels[c];
            // Where the rows end: note starts are the events' kinds, which --adapt keeps.
            std::string why;
            if (ours.sounding != theirs.sounding) {
                why = ours.sounding ? "sounds only in the KV song" : "sounds only in libopenmpt";
            } else if (ours.sounding && std::abs(centsApart(ours, theirs)) > CENTS_HEARD) {
                why = std::to_string(centsApart(ours, theirs)) + " cents";
            } else if (ours.sounding && std::abs(decibelsApart(ours, theirs)) > DECIBELS_MATCHED) {
                why = std::to_string(decibelsApart(ours, theirs)) + " dB";
            }
            bool differs = !why.empty();
            if (differs) ++apart;
            if (differs && report) {
                ADD_FAILURE() << name << ", row " << k << " channel " << c + 1 << ": " << why << " (KV "
                              << ours.frequency << " Hz volume " << ours.volume << ", libopenmpt " << theirs.frequency
                              << " Hz volume " << theirs.volume << ")";
            }
        }
    }
    return apart;
}

TEST(AdaptAgainstLibopenmpt, EveryRowOfEachAdaptedKindEndsWhereLibopenmptsDoes) {
    for (const KindCase& c : kindCases()) {
        int plainApart = 0;
        for (std::size_t s = 0; s < SPEEDS.size(); ++s) {
            if (c.fadesInAtSpeed1 && SPEEDS[s] == 1) continue;
            std::string name = std::string(c.kind) + " at speed " + std::to_string(SPEEDS[s]);
            std::vector<std::uint8_t> module = moduleOf(c, SPEEDS[s]);
            std::optional<std::vector<HeardRow>> heard = openmptRows(module, ROWS_COMPARED);
            ASSERT_TRUE(heard.has_value()) << name << ": libopenmpt does not load it";
            ASSERT_GE(heard->size(), ROWS_COMPARED) << name;
            for (std::size_t k = 0; k < ROWS_COMPARED; ++k) EXPECT_EQ((*heard)[k].row, static_cast<int>(k)) << name;
            rowsApart(modelOf(module, true), *heard, name, true);
            plainApart += rowsApart(modelOf(module, false), *heard, name, false);

            // libopenmpt at the answers: the answers are a tracker's.
            for (const Answer& answer : c.answers[s]) {
                const HeardSound& at = (*heard)[static_cast<std::size_t>(answer.row)]
                                           .channels[static_cast<std::size_t>(answer.channel - 1)];
                std::string where = name + ", row " + std::to_string(answer.row) + " channel " +
                                    std::to_string(answer.channel);
                if (answer.volume == 0) {
                    EXPECT_FALSE(at.sounding) << where;
                    continue;
                }
                EXPECT_TRUE(at.sounding) << where;
                if (answer.period != NOT_CHECKED && at.frequency > 0) {
                    EXPECT_LT(std::abs(1200 * std::log2(USUAL_CLOCK / answer.period / at.frequency)), CENTS_HEARD)
                        << where << ": libopenmpt at " << at.frequency << " Hz";
                }
                if (answer.volume != NOT_CHECKED) {
                    EXPECT_LT(std::abs(20 * std::log10(2.0 * answer.volume / at.volume)), DECIBELS_MATCHED)
                        << where << ": libopenmpt at volume " << at.volume;
                }
            }
        }
        EXPECT_GT(plainApart, 0) << c.kind << ": the plain conversion already sounds as libopenmpt does";
    }
}

}  // namespace

namespace {

// The measure itself: a sample that plays once and ends some 460 frames before its row
// does is heard by libopenmpt as silent at the row's end, as the KV song's voice is, not
// as the fade libopenmpt gives a stopped voice against clicks; one that ends after the
// row's end still sounds.
TEST(AdaptAgainstLibopenmpt, ASampleThatEndsWithinTheRowIsSilentAtItsEnd) {
    struct Case {
        std::uint16_t lengthWords;
        bool soundsAtRowEnd;
    };
    // Period 143 at speed 6: a row is 5,292 frames, 2,716 bytes play for 4,829.
    for (const Case& c : {Case{1358, false}, Case{1600, true}}) {
        ModBuilder mod;
        mod.sample(1, {.lengthWords = c.lengthWords, .volume = 64});
        mod.orders({0});
        mod.cell(0, 0, 1, cellOf(143, 1));
        std::vector<std::uint8_t> module = mod.build();
        std::optional<std::vector<HeardRow>> heard = openmptRows(module, 2);
        ASSERT_TRUE(heard.has_value());
        ASSERT_EQ(heard->size(), 2U);
        EXPECT_EQ((*heard)[0].channels[0].sounding, c.soundsAtRowEnd) << c.lengthWords << " words";
        EXPECT_FALSE((*heard)[1].channels[0].sounding) << c.lengthWords << " words";
        EXPECT_EQ(modelOf(module, false).at(0).channels[0].sounding, c.soundsAtRowEnd) << c.lengthWords << " words";
    }
}

}  // namespace
