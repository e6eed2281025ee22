// One cell in, one slot out: the slot bytes and the memories the cell leaves behind, for
// every effect the translator knows. Each case starts all four channels from the same
// memories, so a cell that touches the wrong channel shows up as well.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "modbuild/mod_builder.h"
#include "patterns/pattern_translator.h"
#include "test_support.h"

namespace {

using coretest::Bytes;
using coretest::bytes;
using coretest::hex;

// Sample volumes of the header every translator here reads (already on the 0..32 scale).
ModHeader cellTestHeader() {
    // The volumes 20, 7 and 127 all differ from the channel volumes of FRESH (32) and WARM (25),
    // so a cell that should take its sample's volume cannot pass by keeping the channel's.
    ModHeader header;
    header.samples[1].volume = 20;
    header.samples[3].volume = 20;
    header.samples[5].volume = 7;
    header.samples[31].volume = 127;  // a damaged volume byte of 0xFF, halved
    return header;
}

// What one cell may change: the channel's own volume and period, and two memories that all four
// channels share, the last frequency and the last tone portamento speed.
struct Memories {
    ChannelState channel{32, 428};
    std::int32_t frequency = 0;
    // -1 means no speed has been given yet. A tone portamento with parameter 0 then shows speed 0
    // and leaves -1 in place.
    std::int16_t lastPortaSpeed = -1;
};

// The period of 428 stands here beside a frequency of 0: the two are separate memories, and a
// remembered period gives no frequency until a cell works one out. A note of period 90 from this
// state therefore carries 0.
const Memories FRESH{};                       // right after reset
const Memories WARM{{25, 300}, 1234, -1};     // 1234 = 0x04D2, not a frequency any period here gives

// Takes the memories by value, so FRESH and WARM stay as they are. The tone portamento speed is
// carried over unchanged, which lets calls to withPorta() be nested on either side.
Memories with(Memories m, std::int16_t volume, std::int16_t period, std::int32_t frequency) {
    m.channel = {volume, period};
    m.frequency = frequency;
    return m;
}

// The speed is the cell's parameter as written, not the half that goes into the slot: 33 is
// remembered while the slot shows 16.
Memories withPorta(Memories m, std::int16_t speed) {
    m.lastPortaSpeed = speed;
    return m;
}

// One cell with its starting point and its whole expected effect. The before memories go into all
// four channels, while after applies to the named channel (1 to 4) and the shared memories; the
// other three channels must keep before.
struct CellCase {
    std::string name;
    int channel;
    PatternCell cell;
    Memories before;
    Bytes slot;
    Memories after;
    // The speed parameter times 160, or -1 where the cell sets no speed. Together with rowBreak it
    // belongs to the row, not to a channel.
    std::int16_t rowSpeed = -1;
    bool rowBreak = false;
};

// A channel event as it must come out: volume in byte 5 on channels 1 and 2, byte 4 on 3 and 4.
Bytes chan(int code, int arg, int frequency, int channel, int volume) {
    // The frequency goes low byte first: 8268 is 0x204C and gives 0x4C, 0x20. The volume byte that
    // does not belong to the channel's pair must be 0.
    return bytes({code, arg, frequency & 0xFF, frequency >> 8, channel >= 3 ? volume : 0,
                  channel <= 2 ? volume : 0});
}

// A silent cell takes a single byte, not six zeros, so a comparison with it checks the slot's
// length as well.
const Bytes EMPTY = bytes({0});

// Effects 0 and 8. The frequency is a fixed dividend over the period, rounded down, so 428 gives
// 8268. It needs a period of at least 91: at 90 the channel still stores the period, but the
// shared frequency stays. A note without an instrument shows volume 0 though the channel keeps its
// own.
std::vector<CellCase> plainAndFrequencyCases() {
    return {
        // The two placements of the volume byte, with literal bytes rather than chan().
        {"NoteWithInstrumentOnChannel1PutsVolumeInByte5", 1, {428, 1, 0, 0}, FRESH,
         bytes({0x82, 1, 0x4C, 0x20, 0, 20}), with(FRESH, 20, 428, 8268)},
        {"NoteWithInstrumentOnChannel3PutsVolumeInByte4", 3, {428, 1, 0, 0}, FRESH,
         bytes({0x82, 1, 0x4C, 0x20, 20, 0}), with(FRESH, 20, 428, 8268)},
        {"ArpeggioParameterIsIgnored", 2, {428, 1, 0, 0x37}, FRESH, chan(0x82, 1, 8268, 2, 20),
         with(FRESH, 20, 428, 8268)},
        {"NoteWithoutInstrumentKeepsChannelVolume", 2, {428, 0, 0, 0}, WARM,
         chan(0x80, 255, 8268, 2, 0), with(WARM, 25, 428, 8268)},
        {"InstrumentWithoutNoteOrEffectIsDropped", 1, {0, 5, 0, 0}, WARM, EMPTY, WARM},
        {"Instrument32HasNoSampleAndGivesSilence", 1, {428, 32, 0, 0}, WARM,
         chan(0x82, 32, 8268, 1, 0), with(WARM, 0, 428, 8268)},
        {"Instrument255HasNoSampleAndGivesSilence", 4, {428, 255, 0, 0}, WARM,
         chan(0x82, 255, 8268, 4, 0), with(WARM, 0, 428, 8268)},
        {"SampleVolumeAbove32IsPassedOn", 1, {428, 31, 0, 0}, WARM, chan(0x82, 31, 8268, 1, 127),
         with(WARM, 127, 428, 8268)},

        {"Period90LeavesFrequency", 1, {90, 0, 0, 0}, WARM, chan(0x80, 255, 1234, 1, 0),
         with(WARM, 25, 90, 1234)},
        {"Period90BeforeAnyFrequencyCarriesZero", 1, {90, 0, 0, 0}, FRESH,
         chan(0x80, 255, 0, 1, 0), with(FRESH, 32, 90, 0)},
        {"Period91GivesHighestFrequency", 1, {91, 0, 0, 0}, WARM, chan(0x80, 255, 38889, 1, 0),
         with(WARM, 25, 91, 38889)},
        {"Period4095GivesLowestFrequency", 2, {4095, 0, 0, 0}, WARM, chan(0x80, 255, 864, 2, 0),
         with(WARM, 25, 4095, 864)},
        {"Effect8IsEmptyButStillMovesFrequency", 1, {428, 1, 8, 0x55}, WARM, EMPTY,
         with(WARM, 25, 300, 8268)},
    };
}

std::vector<CellCase> passedOverCases() {
    std::vector<CellCase> cases;
    // These effects share one rule: the cell plays as if the effect were absent, but with codes
    // that differ from effect 0, and the parameter 0x44 leaves no trace.
    for (int effect : {4, 5, 6, 7, 9, 11, 14}) {
        auto e = static_cast<std::int16_t>(effect);
        std::string tag = "Effect" + std::to_string(effect);
        // Under effect 0 the same note without an instrument would be code 0x80 with argument 255;
        // here it is 0x81 with argument 0.
        cases.push_back({tag + "NoteWithoutInstrumentIsCode81", 1, {428, 0, e, 0x44}, WARM,
                         chan(0x81, 0, 8268, 1, 0), with(WARM, 25, 428, 8268)});
        cases.push_back({tag + "WithoutNoteOrInstrumentIsEmpty", 1, {0, 0, e, 0x44}, WARM, EMPTY,
                         WARM});
        cases.push_back({tag + "NoteAndInstrumentIsCode82", 3, {428, 5, e, 0x44}, WARM,
                         chan(0x82, 5, 8268, 3, 7), with(WARM, 7, 428, 8268)});
        // The instrument alone counts here, unlike under effect 0: it sets the channel to the
        // sample's volume of 7. With no note the slot repeats the shared frequency 1234, and the
        // period stays 300.
        cases.push_back({tag + "InstrumentWithoutNoteIsCode83", 2, {0, 5, e, 0x44}, WARM,
                         chan(0x83, 5, 1234, 2, 7), with(WARM, 7, 300, 1234)});
    }
    return cases;
}

// A pitch slide starts from the cell's note, else from the remembered period, else, with an
// instrument alone, from 0. So 428 - 16 = 412 gives 8589, while 0 - 5 = -5 is too low and keeps
// the old frequency. The result is stored in 16 bits: 32760 + 20 = 32780 becomes -32756. Tone
// portamento leaves the channel's volume and period alone, and a note only moves the shared
// frequency.
std::vector<CellCase> pitchAndPortaCases() {
    return {
        {"PortaUpWithoutNoteSlidesRememberedPeriod", 1, {0, 0, 1, 16}, FRESH,
         bytes({129, 0, 141, 33, 0, 32}), with(FRESH, 32, 412, 8589)},
        {"PortaUpSlidesAgainFromSlidPeriod", 1, {0, 0, 1, 16}, with(FRESH, 32, 412, 8589),
         chan(0x81, 0, 8936, 1, 32), with(FRESH, 32, 396, 8936)},
        {"PitchSlideWithoutInstrumentShowsDefaultVolumeNotChannelVolume", 2, {0, 0, 2, 0}, WARM,
         chan(0x81, 0, 11796, 2, 32), with(WARM, 25, 300, 11796)},
        {"PortaUpWithInstrumentWithoutNoteStartsFromPeriod0", 1, {0, 1, 1, 5}, WARM,
         chan(0x82, 1, 1234, 1, 20), with(WARM, 25, -5, 1234)},
        {"PortaDownWithInstrumentWithoutNoteStartsFromPeriod0", 4, {0, 1, 2, 100}, WARM,
         chan(0x82, 1, 35389, 4, 20), with(WARM, 25, 100, 35389)},
        {"PortaDownNoteWithoutInstrumentIsCode82Arg255", 1, {428, 0, 2, 0}, WARM,
         chan(0x82, 255, 8268, 1, 0), with(WARM, 25, 428, 8268)},
        {"PortaDownCarriesFrequencyOfSlidPeriodNotNote", 1, {428, 0, 2, 2}, FRESH,
         chan(0x82, 255, 8230, 1, 0), with(FRESH, 32, 430, 8230)},
        {"PortaDownWrapsPast32767", 1, {0, 0, 2, 20}, with(FRESH, 32, 32760, 1234),
         chan(0x81, 0, 1234, 1, 32), with(FRESH, 32, -32756, 1234)},
        {"PortaUpWrapsPastMinus32768", 1, {0, 0, 1, 20}, with(FRESH, 32, -32760, 1234),
         chan(0x81, 0, 108, 1, 32), with(FRESH, 32, 32756, 108)},
        {"PortaUpToPeriod90LeavesFrequency", 1, {0, 0, 1, 10}, with(FRESH, 32, 100, 1234),
         chan(0x81, 0, 1234, 1, 32), with(FRESH, 32, 90, 1234)},

        {"FirstTonePortaWithParameter0HasSpeed0", 1, {0, 0, 3, 0}, FRESH,
         bytes({4, 0, 0, 0, 0, 0}), FRESH},
        {"TonePortaRemembersHalvedSpeed", 1, {0, 0, 3, 33}, WARM, bytes({4, 16, 0xD2, 0x04, 0, 0}),
         withPorta(WARM, 33)},
        {"TonePortaParameter0ReusesRememberedSpeed", 2, {0, 0, 3, 0}, withPorta(WARM, 33),
         bytes({4, 16, 0xD2, 0x04, 0, 0}), withPorta(WARM, 33)},
        // A nonzero parameter replaces the remembered speed even when it halves to 0.
        {"TonePortaParameter1ReplacesRememberedSpeed", 2, {0, 0, 3, 1}, withPorta(WARM, 33),
         bytes({4, 0, 0xD2, 0x04, 0, 0}), withPorta(WARM, 1)},
        {"TonePortaTargetsNoteAndIgnoresInstrument", 3, {428, 1, 3, 0xFF}, WARM,
         bytes({4, 127, 0x4C, 0x20, 0, 0}), withPorta(with(WARM, 25, 300, 8268), 255)},
    };
}

// A slide with neither note nor instrument on channel 2, so the code is 0x87 and only the volume
// may change. The expected volume is checked twice, in the slot and in the channel's memory.
CellCase slideCase(int volumeBefore, int param, int volumeAfter) {
    auto before = static_cast<std::int16_t>(volumeBefore);
    auto after = static_cast<std::int16_t>(volumeAfter);
    // The three numbers make the name unique within its group, as GoogleTest requires: 32, 0x01
    // and 30 give SlideFrom32By0x01Gives30.
    return {"SlideFrom" + std::to_string(volumeBefore) + "By0x" + coretest::hex(bytes({param})) +
                "Gives" + std::to_string(volumeAfter),
            2, {0, 0, 10, static_cast<std::int16_t>(param)}, with(WARM, before, 300, 1234),
            chan(0x87, 0, 1234, 2, volumeAfter), with(WARM, after, 300, 1234)};
}

// Set volume halves its parameter without a bound, so 255 gives 127, whereas a slide is held to
// 32. A slide is skipped when note and instrument are both there: the sample's volume is taken as
// it is. Set volume with an instrument but no note ignores the sample and stores period 0.
std::vector<CellCase> volumeCases() {
    std::vector<CellCase> cases = {
        {"VolumeSlideNoteWithoutInstrumentIsCode83Arg255", 1, {428, 0, 10, 0x01}, FRESH,
         chan(0x83, 255, 8268, 1, 30), with(FRESH, 30, 428, 8268)},
        {"VolumeSlideNoteAndInstrumentTakesSampleVolumeWithoutSlide", 3, {428, 3, 10, 0x0A}, WARM,
         chan(0x82, 3, 8268, 3, 20), with(WARM, 20, 428, 8268)},
        {"VolumeSlideInstrumentWithoutNoteSlidesChannelVolume", 4, {0, 3, 10, 0x30},
         with(WARM, 30, 300, 1234), chan(0x83, 3, 1234, 4, 32), with(WARM, 32, 300, 1234)},

        {"SetVolume64Gives32", 1, {428, 0, 12, 64}, WARM, chan(0x82, 255, 8268, 1, 32),
         with(WARM, 32, 428, 8268)},
        {"SetVolume255Gives127WithoutBound", 3, {0, 0, 12, 255}, WARM, chan(0x87, 0, 1234, 3, 127),
         with(WARM, 127, 300, 1234)},
        {"SetVolume1Gives0", 2, {0, 0, 12, 1}, WARM, chan(0x87, 0, 1234, 2, 0),
         with(WARM, 0, 300, 1234)},
        {"SetVolumeWithInstrumentIgnoresSampleAndSetsPeriod0", 1, {0, 3, 12, 10}, WARM,
         chan(0x82, 3, 1234, 1, 5), with(WARM, 5, 0, 1234)},
    };
    // Steps of 2.5, rounded half to even, then held to 0..32; the low nibble wins.
    for (const auto& [before, param, after] : std::vector<std::array<int, 3>>{
             {32, 0x01, 30}, {31, 0x01, 28}, {5, 0x01, 2}, {6, 0x01, 4}, {1, 0x02, 0},
             {20, 0x11, 18}, {19, 0x11, 16}, {17, 0x00, 17}, {10, 0x20, 15}, {0, 0xF0, 32},
             {127, 0x10, 32}}) {
        // Two rows show the rounding: 31 - 2.5 = 28.5 goes down to 28, and 6 - 2.5 = 3.5 goes up
        // to 4. From 127, a slide up by 2.5 comes back to 32, so the bound applies to the result
        // even when the start was already above it.
        cases.push_back(slideCase(before, param, after));
    }
    return cases;
}

// Pattern break (13) and set speed (15) act on the row, and their notes follow the rule of effect
// 0: a lone instrument is dropped and a lone note is code 0x80.
std::vector<CellCase> rowFlagCases() {
    std::vector<CellCase> cases = {
        {"BreakWithoutNoteIsEmptyAndFlagsRow", 1, {0, 0, 13, 0x10}, WARM, EMPTY, WARM, -1, true},
        {"BreakWithInstrumentWithoutNoteDropsInstrument", 1, {0, 5, 13, 0}, WARM, EMPTY, WARM, -1,
         true},
        {"BreakWithNoteAndInstrumentPlaysNote", 3, {428, 5, 13, 0x20}, WARM,
         chan(0x82, 5, 8268, 3, 7), with(WARM, 7, 428, 8268), -1, true},
        {"BreakWithNoteWithoutInstrumentIsCode80", 2, {428, 0, 13, 0}, WARM,
         chan(0x80, 255, 8268, 2, 0), with(WARM, 25, 428, 8268), -1, true},
        {"SpeedWithNoteAndInstrumentPlaysNote", 4, {428, 1, 15, 6}, WARM,
         chan(0x82, 1, 8268, 4, 20), with(WARM, 20, 428, 8268), 960},
    };
    // Parameters 1 to 31 are speeds, 160 for each unit, so 31 gives 4960. 0 and the values from 32
    // up set none, and the row's speed must stay -1.
    for (const auto& [param, speed] : std::vector<std::array<int, 2>>{
             {1, 160}, {6, 960}, {31, 4960}, {0, -1}, {32, -1}, {125, -1}}) {
        cases.push_back({"Speed" + std::to_string(param) + "Gives" +
                             (speed < 0 ? std::string("NoSpeed") : std::to_string(speed)),
                         1, {0, 0, 15, static_cast<std::int16_t>(param)}, WARM, EMPTY, WARM,
                         static_cast<std::int16_t>(speed)});
    }
    return cases;
}

// Every row of the rule table, each from memories that every rule would change in its own
// way: the channel's period (300) is not the cell's (400), its volume (25) neither the
// sample's (7) nor the parameter's half (9) nor the slid one (20), the frequency (1234)
// none a period gives, and a tone portamento speed is remembered (33). So a row that
// keeps the wrong volume or takes the period when it should not fails on its memories,
// even where the slot's bytes agree.
std::vector<CellCase> everyRuleRowCases() {
    // The slot and the memories are told apart: frequency and shown are what the slot carries,
    // volume and period what the channel remembers afterwards. A pitch slide without a note or
    // instrument, for one, shows 32 and keeps 25.
    struct Outcome {
        int code;  // -1: the empty slot
        int arg;
        int frequency;
        int shown;
        std::int16_t volume;
        std::int16_t period;
    };
    using Row = std::array<Outcome, 4>;  // nothing, note, instrument, both
    // -1 cannot clash with a real slot code, since those here are bytes.
    constexpr int EMPTY_SLOT = -1;
    constexpr int NOTE_FREQUENCY = 8847;  // the cell's period of 400
    // The volume and period are those of WARM. The frequency and shown fields are not read for an
    // empty slot.
    const Outcome unchanged{EMPTY_SLOT, 0, 0, 0, 25, 300};
    // A lone instrument leaves no trace at all: neither its number nor its sample's volume is kept
    // for a later note.
    const Row plain = {{unchanged,
                        {0x80, 255, NOTE_FREQUENCY, 0, 25, 400},
                        unchanged,
                        {0x82, 5, NOTE_FREQUENCY, 7, 7, 400}}};
    const Row passedOver = {{unchanged,
                             {0x81, 0, NOTE_FREQUENCY, 0, 25, 400},
                             {0x83, 5, 1234, 7, 7, 300},
                             {0x82, 5, NOTE_FREQUENCY, 7, 7, 400}}};
    // 18 off the remembered period, the note's, or 0 for an instrument alone (which gives
    // no frequency of its own); only the sample's volume is shown, none is kept.
    const Row slideUp = {{{0x81, 0, 12549, 32, 25, 282},
                          {0x82, 255, 9264, 0, 25, 382},
                          {0x82, 5, 1234, 7, 25, -18},
                          {0x82, 5, 9264, 7, 25, 382}}};
    // The parameter 0x12 is 18, so 300 + 18 = 318 gives 11128 and 400 + 18 = 418 gives 8466. An
    // instrument alone ends at 18, too low for a frequency, so 1234 stays.
    const Row slideDown = {{{0x81, 0, 11128, 32, 25, 318},
                            {0x82, 255, 8466, 0, 25, 418},
                            {0x82, 5, 1234, 7, 25, 18},
                            {0x82, 5, 8466, 7, 25, 418}}};
    // The speed shown is 18 / 2 = 9. The instrument changes nothing, and a note becomes the target
    // through the shared frequency while the channel's period stays 300.
    const Row tonePorta = {{{4, 9, 1234, 0, 25, 300},
                            {4, 9, NOTE_FREQUENCY, 0, 25, 300},
                            {4, 9, 1234, 0, 25, 300},
                            {4, 9, NOTE_FREQUENCY, 0, 25, 300}}};
    // The slot is empty in all four cases, but a note still moves the shared frequency to 8847,
    // which the loop below adds to the expected memories.
    const Row dropped = {{unchanged, unchanged, unchanged, unchanged}};
    // The low nibble of 0x12 is 2, so the slide is 2 * 2.5 = 5 down, from 25 to 20. With both note
    // and instrument the sample's 7 stands without a slide.
    const Row volumeSlide = {{{0x87, 0, 1234, 20, 20, 300},
                              {0x83, 255, NOTE_FREQUENCY, 20, 20, 400},
                              {0x83, 5, 1234, 20, 20, 300},
                              {0x82, 5, NOTE_FREQUENCY, 7, 7, 400}}};
    // 0x12 is halved to 9, which wins over the sample's 7. An instrument without a note sets the
    // period to 0.
    const Row setVolume = {{{0x87, 0, 1234, 9, 9, 300},
                            {0x82, 255, NOTE_FREQUENCY, 9, 9, 400},
                            {0x82, 5, 1234, 9, 9, 0},
                            {0x82, 5, NOTE_FREQUENCY, 9, 9, 400}}};
    // Indexed by the effect number, 0 to 15, so the order matters. 13 and 15 share the plain row
    // because their own work is on the row, not on the slot.
    const Row byEffect[16] = {plain,      slideUp,    slideDown,   tonePorta,  passedOver, passedOver,
                              passedOver, passedOver, dropped,     passedOver, volumeSlide, passedOver,
                              setVolume,  plain,      passedOver,  plain};
    // The order follows the bits of `which` in the loop: 1 stands for a note, 2 for an instrument,
    // 3 for both. The columns of each Row use the same order.
    const char* caseNames[4] = {"Nothing", "Note", "Instrument", "NoteAndInstrument"};
    const Memories before = withPorta(WARM, 33);

    std::vector<CellCase> cases;
    for (int effect = 0; effect < 16; ++effect) {
        for (int which = 0; which < 4; ++which) {
            const Outcome& out = byEffect[effect][static_cast<std::size_t>(which)];
            bool note = (which & 1) != 0;
            bool instrument = (which & 2) != 0;
            // The four cases of an effect fall on four different channels, so both places of the
            // volume byte are met for every effect. Effect 3 with an instrument alone, for
            // example, runs on 1 + 5 % 4 = 2.
            int channel = 1 + (effect + which) % 4;
            PatternCell cell{static_cast<std::int16_t>(note ? 400 : 0), static_cast<std::int16_t>(instrument ? 5 : 0),
                             static_cast<std::int16_t>(effect), 0x12};
            // A note of period 400 moves the shared frequency under every effect, whether or not
            // the slot shows it; the pitch slides are corrected below. The remembered speed of 33
            // is carried along from before.
            Memories after = with(before, out.volume, out.period, note ? NOTE_FREQUENCY : 1234);
            // The whole parameter is remembered, although the slot carries its half, 9.
            if (effect == EFFECT_TONE_PORTA) after.lastPortaSpeed = 0x12;
            CellCase c{"Effect" + std::to_string(effect) + caseNames[which], channel, cell, before,
                       out.code == EMPTY_SLOT ? EMPTY : chan(out.code, out.arg, out.frequency, channel, out.shown),
                       after};
            // A tone portamento slot has no volume byte on any channel: its last two bytes are 0.
            // It is written out here instead of through chan().
            if (out.code == 4) c.slot = bytes({4, out.arg, out.frequency & 0xFF, out.frequency >> 8, 0, 0});
            // A pitch slide leaves the frequency its slid period gives (or the one before).
            if (effect == EFFECT_PORTA_UP || effect == EFFECT_PORTA_DOWN) c.after.frequency = out.frequency;
            // The break is flagged with or without a note, and so is the speed below: 18 * 160 =
            // 2880 in all four cases.
            if (effect == EFFECT_PATTERN_BREAK) c.rowBreak = true;
            if (effect == EFFECT_SET_SPEED) c.rowSpeed = 0x12 * 160;
            cases.push_back(c);
        }
    }
    return cases;
}

// ctest names each case by its name alone, not by the bytes of the record.
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

class CellTranslation : public testing::TestWithParam<CellCase> {};

// Loads the same memories into every channel, translates one cell and compares the slot, then the
// whole state. The expected state starts as a copy of the one before, so whatever the case does
// not name must come out unchanged.
TEST_P(CellTranslation, SlotAndMemories) {
    const CellCase& c = GetParam();
    ModHeader header = cellTestHeader();
    PatternTranslator translator(header);
    TranslatorState before;
    // With all four channels alike, a cell that writes to the wrong one differs from the expected
    // state in two places: the channel it missed and the one it hit.
    before.channels.fill(c.before.channel);
    before.frequency = c.before.frequency;
    before.lastPortaSpeed = c.before.lastPortaSpeed;
    translator.setState(before);
    // The order is fixed: the memories are set, the row is opened, and the cell comes last, so
    // that the row's speed and break read afterwards are this cell's alone.
    translator.startRow();

    CellSlot slot = translator.translateCell(c.channel, c.cell);

    // Compared as hex text so that a failure prints readable bytes. Equal text also means equal
    // length, which tells the one-byte empty slot from a six-byte one.
    EXPECT_EQ(hex(slot.view()), hex(c.slot));
    TranslatorState expected = before;
    // Cases count channels from 1, the state's array from 0.
    expected.channels[static_cast<std::size_t>(c.channel - 1)] = c.after.channel;
    expected.frequency = c.after.frequency;
    expected.lastPortaSpeed = c.after.lastPortaSpeed;
    expected.rowSpeed = c.rowSpeed;
    expected.rowBreak = c.rowBreak;
    const TranslatorState& actual = translator.state();
    // Each memory is compared by itself first, so a failure names the channel and the value. The
    // comparison of whole states at the end then covers any remaining field.
    for (std::size_t ch = 0; ch < actual.channels.size(); ++ch) {
        EXPECT_EQ(actual.channels[ch].volume, expected.channels[ch].volume) << "volume of channel " << ch + 1;
        EXPECT_EQ(actual.channels[ch].period, expected.channels[ch].period) << "period of channel " << ch + 1;
    }
    EXPECT_EQ(actual.frequency, expected.frequency);
    EXPECT_EQ(actual.lastPortaSpeed, expected.lastPortaSpeed);
    EXPECT_EQ(actual.rowSpeed, expected.rowSpeed);
    EXPECT_EQ(actual.rowBreak, expected.rowBreak);
    EXPECT_TRUE(actual == expected) << "a memory outside those above changed";
}

// A translator starts every conversion from the same memories, whatever an earlier one left.
TEST(TranslatorReset, GivesTheMemoriesAConversionStartsFrom) {
    ModHeader header = cellTestHeader();
    PatternTranslator translator(header);
    // This cell sets the shared frequency to 8268 and the remembered speed to 32; the next sets
    // the volume of channel 3 to 16 / 2 = 8.
    translator.translateCell(1, {428, 1, EFFECT_TONE_PORTA, 0x20});
    translator.translateCell(3, {0, 0, EFFECT_SET_VOLUME, 0x10});
    // Without this check the test could pass although the cells had changed nothing and reset()
    // had nothing to undo.
    ASSERT_FALSE(translator.state() == TranslatorState{});
    translator.reset();
    const TranslatorState& fresh = translator.state();
    // The values are written out rather than compared with TranslatorState{}, so a change to the
    // defaults themselves fails here too.
    for (const ChannelState& channel : fresh.channels) {
        EXPECT_EQ(channel.volume, 32);
        EXPECT_EQ(channel.period, 428);
    }
    EXPECT_EQ(fresh.frequency, 0);
    EXPECT_EQ(fresh.lastPortaSpeed, -1);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// within its group, so a new case needs a name of that kind.
std::string caseName(const testing::TestParamInfo<CellCase>& info) { return info.param.name; }

// The first argument becomes a prefix, which keeps the groups apart: a case runs as
// PlainNotesAndFrequency/CellTranslation.SlotAndMemories/Period90LeavesFrequency and can be picked
// by that name.
INSTANTIATE_TEST_SUITE_P(PlainNotesAndFrequency, CellTranslation,
                         testing::ValuesIn(plainAndFrequencyCases()), caseName);
INSTANTIATE_TEST_SUITE_P(PassedOverEffects, CellTranslation, testing::ValuesIn(passedOverCases()),
                         caseName);
INSTANTIATE_TEST_SUITE_P(PitchSlidesAndTonePorta, CellTranslation,
                         testing::ValuesIn(pitchAndPortaCases()), caseName);
INSTANTIATE_TEST_SUITE_P(VolumeSlideAndSetVolume, CellTranslation,
                         testing::ValuesIn(volumeCases()), caseName);
INSTANTIATE_TEST_SUITE_P(BreakAndSpeed, CellTranslation, testing::ValuesIn(rowFlagCases()),
                         caseName);
// 16 effects by 4 cases give 64 tests. They overlap the groups above on purpose-built memories,
// and their names may resemble those because the prefix differs.
INSTANTIATE_TEST_SUITE_P(EveryRuleRow, CellTranslation, testing::ValuesIn(everyRuleRowCases()),
                         caseName);

TEST(DecodeCell, SplitsInstrumentAcrossBothNibblesAndPeriodAcross12Bits) {
    const std::uint8_t mixed[4] = {0x1A, 0xBC, 0x2F, 0x99};
    // The instrument joins the high nibbles of bytes 0 and 2: 1 and 2 give 0x12. The period joins
    // the low nibble of byte 0 with byte 1: 0xA and 0xBC give 0xABC. The effect is the low nibble
    // of byte 2, 0xF.
    PatternCell cell = decodeCell(mixed);
    EXPECT_EQ(cell.period, 0xABC);
    EXPECT_EQ(cell.instrument, 0x12);
    EXPECT_EQ(cell.effect, 15);
    EXPECT_EQ(cell.param, 0x99);

    // Both instrument nibbles are full and all else is 0, so the instrument reads 255 and any bit
    // of it leaking into the period or the effect would show.
    const std::uint8_t highInstrument[4] = {0xF0, 0x00, 0xF0, 0x00};
    cell = decodeCell(highInstrument);
    EXPECT_EQ(cell.period, 0);
    EXPECT_EQ(cell.instrument, 255);
    EXPECT_EQ(cell.effect, 0);
}

}  // namespace
