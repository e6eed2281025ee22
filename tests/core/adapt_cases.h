#pragma once
// The adapted conversion's answers: for each kind of change --adapt adapts, a small module
// (pattern 0, speed set on row 0 by channel 4) and, at speeds 1, 3, 6, 7 and 31, the period
// and volume a tracker reaches at the end of the rows that show it, worked out by hand.
// The core tests hold the KV events to them, the peer tests libopenmpt.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "modbuild/mod_builder.h"

inline constexpr std::array<int, 5> SPEEDS = {1, 3, 6, 7, 31};
inline constexpr int NOT_CHECKED = -1;

// What the event of channel `channel` on `row` of pattern 0 carries, as a tracker has it at
// the end of the row: the period (the event's frequency is FREQ_DIVIDEND / period) and the
// volume on the KV scale.
struct Answer {
    int row;
    int channel;
    int period;  // NOT_CHECKED: the event sets no frequency
    int volume;  // NOT_CHECKED: the event sets no volume
};

struct KindCase {
    const char* kind;
    // The cells of pattern 0; row 0 channel 4 sets the speed.
    std::function<void(ModBuilder&)> cells;
    std::array<std::vector<Answer>, SPEEDS.size()> answers;  // by SPEEDS
    std::uint8_t sampleVolume = 64;
    std::uint8_t finetune = 0;
    // libopenmpt fades an instrument given without a note in over about 900 frames, which
    // at speed 1 is the whole row: its end is not yet the volume a tracker sets.
    bool fadesInAtSpeed1 = false;
};

inline std::vector<std::uint8_t> moduleOf(const KindCase& c, int speed) {
    ModBuilder mod;
    // Looped, so that every row sounds; the loop is a whole number of 64-byte spans, as
    // the peer test's measuring wave needs.
    mod.sample(1, {.lengthWords = 400, .volume = c.sampleVolume, .loopStartWords = 32, .loopLengthWords = 352,
                   .data = std::vector<std::uint8_t>(800, 0x40), .finetune = c.finetune});
    mod.orders({0});
    c.cells(mod);
    mod.cell(0, 0, 4, cellOf(0, 0, 0xF, speed));
    return mod.build();
}

inline const std::vector<KindCase>& kindCases() {
    static const std::vector<KindCase> cases = {
        {"finetune +5: C-2 and A-2 from the finetuned table",
         [](ModBuilder& mod) {
             mod.cell(0, 0, 1, cellOf(428, 1));
             mod.cell(0, 2, 1, cellOf(254, 0));
         },
         {{{{0, 1, 413, 32}, {2, 1, 245, NOT_CHECKED}},
           {{0, 1, 413, 32}, {2, 1, 245, NOT_CHECKED}},
           {{0, 1, 413, 32}, {2, 1, 245, NOT_CHECKED}},
           {{0, 1, 413, 32}, {2, 1, 245, NOT_CHECKED}},
           {{0, 1, 413, 32}, {2, 1, 245, NOT_CHECKED}}}},
         64, 5},
        {"finetune -3: C-2 and A-2 from the finetuned table",
         [](ModBuilder& mod) {
             mod.cell(0, 0, 3, cellOf(428, 1));
             mod.cell(0, 2, 3, cellOf(254, 0));
         },
         {{{{0, 3, 437, 32}, {2, 3, 260, NOT_CHECKED}},
           {{0, 3, 437, 32}, {2, 3, 260, NOT_CHECKED}},
           {{0, 3, 437, 32}, {2, 3, 260, NOT_CHECKED}},
           {{0, 3, 437, 32}, {2, 3, 260, NOT_CHECKED}},
           {{0, 3, 437, 32}, {2, 3, 260, NOT_CHECKED}}}},
         64, 13},
        {"pitch slides 102, 102, 203 and 120 to the limit",
         [](ModBuilder& mod) {
             mod.cell(0, 0, 1, cellOf(428, 1));
             mod.cell(0, 1, 1, cellOf(0, 0, 1, 0x02));
             mod.cell(0, 2, 1, cellOf(0, 0, 1, 0x02));
             mod.cell(0, 3, 1, cellOf(0, 0, 2, 0x03));
             mod.cell(0, 4, 1, cellOf(0, 0, 1, 0x20));
             mod.cell(0, 5, 1, cellOf(0, 0, 1, 0x20));
         },
         {{{{0, 1, 428, 32}, {1, 1, 428, NOT_CHECKED}, {2, 1, 428, NOT_CHECKED}, {3, 1, 428, NOT_CHECKED},
            {4, 1, 428, NOT_CHECKED}, {5, 1, 428, NOT_CHECKED}},
           {{1, 1, 424, NOT_CHECKED}, {2, 1, 420, NOT_CHECKED}, {3, 1, 426, NOT_CHECKED},
            {4, 1, 362, NOT_CHECKED}, {5, 1, 298, NOT_CHECKED}},
           {{1, 1, 418, NOT_CHECKED}, {2, 1, 408, NOT_CHECKED}, {3, 1, 423, NOT_CHECKED},
            {4, 1, 263, NOT_CHECKED}, {5, 1, 113, NOT_CHECKED}},
           {{1, 1, 416, NOT_CHECKED}, {2, 1, 404, NOT_CHECKED}, {3, 1, 422, NOT_CHECKED},
            {4, 1, 230, NOT_CHECKED}, {5, 1, 113, NOT_CHECKED}},
           {{1, 1, 368, NOT_CHECKED}, {2, 1, 308, NOT_CHECKED}, {3, 1, 398, NOT_CHECKED},
            {4, 1, 113, NOT_CHECKED}, {5, 1, 113, NOT_CHECKED}}}}},
        {"volume slides A01, A20, A0F from a set volume of 32 (of 64)",
         [](ModBuilder& mod) {
             mod.cell(0, 0, 2, cellOf(428, 1, 0xC, 0x20));
             mod.cell(0, 1, 2, cellOf(0, 0, 0xA, 0x01));
             mod.cell(0, 2, 2, cellOf(0, 0, 0xA, 0x20));
             mod.cell(0, 3, 2, cellOf(0, 0, 0xA, 0x0F));
         },
         {{{{0, 2, 428, 16}, {1, 2, NOT_CHECKED, 16}, {2, 2, NOT_CHECKED, 16}, {3, 2, NOT_CHECKED, 16}},
           // 30, 34, 4 of 64
           {{0, 2, 428, 16}, {1, 2, NOT_CHECKED, 15}, {2, 2, NOT_CHECKED, 17}, {3, 2, NOT_CHECKED, 2}},
           // 27, 37, 0: the halves to the even neighbour
           {{0, 2, 428, 16}, {1, 2, NOT_CHECKED, 14}, {2, 2, NOT_CHECKED, 18}, {3, 2, NOT_CHECKED, 0}},
           // 26, 38, 0
           {{0, 2, 428, 16}, {1, 2, NOT_CHECKED, 13}, {2, 2, NOT_CHECKED, 19}, {3, 2, NOT_CHECKED, 0}},
           // 2, 62, 0
           {{0, 2, 428, 16}, {1, 2, NOT_CHECKED, 1}, {2, 2, NOT_CHECKED, 31}, {3, 2, NOT_CHECKED, 0}}}}},
        {"tone portamento 304 toward D-2, its own target while channel 2 plays another note",
         [](ModBuilder& mod) {
             mod.cell(0, 0, 1, cellOf(428, 1));
             mod.cell(0, 1, 1, cellOf(381, 0, 3, 0x04));
             mod.cell(0, 2, 2, cellOf(202, 1));
             mod.cell(0, 2, 1, cellOf(0, 0, 3, 0x00));
             mod.cell(0, 3, 1, cellOf(0, 0, 3, 0x00));
         },
         {{{{1, 1, 428, NOT_CHECKED}, {2, 1, 428, NOT_CHECKED}, {3, 1, 428, NOT_CHECKED}},
           {{1, 1, 420, NOT_CHECKED}, {2, 1, 412, NOT_CHECKED}, {3, 1, 404, NOT_CHECKED}},
           {{1, 1, 408, NOT_CHECKED}, {2, 1, 388, NOT_CHECKED}, {3, 1, 381, NOT_CHECKED}},
           {{1, 1, 404, NOT_CHECKED}, {2, 1, 381, NOT_CHECKED}, {3, 1, 381, NOT_CHECKED}},
           {{1, 1, 381, NOT_CHECKED}, {2, 1, 381, NOT_CHECKED}, {3, 1, 381, NOT_CHECKED}}}}},
        {"instrument without a note under A02: its own pitch, the sample's volume slid",
         [](ModBuilder& mod) {
             mod.cell(0, 0, 3, cellOf(428, 1, 0xC, 0x10));
             mod.cell(0, 1, 2, cellOf(202, 1));
             mod.cell(0, 2, 3, cellOf(0, 1, 0xA, 0x02));
         },
         {{{{0, 3, 428, 8}, {2, 3, 428, 32}},
           {{0, 3, 428, 8}, {2, 3, 428, 30}},
           {{0, 3, 428, 8}, {2, 3, 428, 27}},
           {{0, 3, 428, 8}, {2, 3, 428, 26}},
           {{0, 3, 428, 8}, {2, 3, 428, 2}}}},
         64, 0, true},
        {"note without an instrument under 101: the channel's volume, slid from the note",
         [](ModBuilder& mod) {
             mod.cell(0, 0, 1, cellOf(428, 1, 0xC, 0x30));
             mod.cell(0, 1, 1, cellOf(381, 0, 1, 0x01));
         },
         {{{{1, 1, 381, 24}}, {{1, 1, 379, 24}}, {{1, 1, 376, 24}}, {{1, 1, 375, 24}}, {{1, 1, 351, 24}}}}},
        {"set volume 7F is 64, and a slide goes on from there",
         [](ModBuilder& mod) {
             mod.cell(0, 1, 3, cellOf(428, 1, 0xC, 0x7F));
             mod.cell(0, 2, 3, cellOf(0, 0, 0xA, 0x01));
         },
         {{{{1, 3, 428, 32}, {2, 3, NOT_CHECKED, 32}},
           {{1, 3, 428, 32}, {2, 3, NOT_CHECKED, 31}},
           {{1, 3, 428, 32}, {2, 3, NOT_CHECKED, 30}},  // 59 of 64
           {{1, 3, 428, 32}, {2, 3, NOT_CHECKED, 29}},
           {{1, 3, 428, 32}, {2, 3, NOT_CHECKED, 17}}}}},
        {"sample volume 80 is 64, and A04 slides from there",
         [](ModBuilder& mod) {
             mod.cell(0, 0, 1, cellOf(428, 1));
             mod.cell(0, 1, 1, cellOf(0, 0, 0xA, 0x04));
         },
         {{{{0, 1, 428, 32}, {1, 1, NOT_CHECKED, 32}},
           {{0, 1, 428, 32}, {1, 1, NOT_CHECKED, 28}},
           {{0, 1, 428, 32}, {1, 1, NOT_CHECKED, 22}},
           {{0, 1, 428, 32}, {1, 1, NOT_CHECKED, 20}},
           {{0, 1, 428, 32}, {1, 1, NOT_CHECKED, 0}}}},
         80},
        {"note cut EC3 on an instrument without a note, then EC0 on a note: silent from the cut on",
         [](ModBuilder& mod) {
             mod.cell(0, 0, 2, cellOf(428, 1));
             mod.cell(0, 1, 2, cellOf(0, 1, 0xE, 0xC3));
             mod.cell(0, 2, 2, cellOf(0, 0, 0xA, 0x00));
             mod.cell(0, 3, 2, cellOf(428, 1, 0xE, 0xC0));
             mod.cell(0, 4, 2, cellOf(0, 0, 0xA, 0x00));
         },
         // At speeds 1 and 3 tick 3 never comes; EC0 cuts on the note's first tick.
         {{{{0, 2, 428, 32}, {1, 2, NOT_CHECKED, 32}, {2, 2, NOT_CHECKED, 32}, {3, 2, 428, 0}, {4, 2, NOT_CHECKED, 0}},
           {{0, 2, 428, 32}, {1, 2, NOT_CHECKED, 32}, {2, 2, NOT_CHECKED, 32}, {3, 2, 428, 0}, {4, 2, NOT_CHECKED, 0}},
           {{0, 2, 428, 32}, {1, 2, NOT_CHECKED, 0}, {2, 2, NOT_CHECKED, 0}, {3, 2, 428, 0}, {4, 2, NOT_CHECKED, 0}},
           {{0, 2, 428, 32}, {1, 2, NOT_CHECKED, 0}, {2, 2, NOT_CHECKED, 0}, {3, 2, 428, 0}, {4, 2, NOT_CHECKED, 0}},
           {{0, 2, 428, 32}, {1, 2, NOT_CHECKED, 0}, {2, 2, NOT_CHECKED, 0}, {3, 2, 428, 0}, {4, 2, NOT_CHECKED, 0}}}}},
    };
    return cases;
}

