#pragma once
// lib/patterns: pattern cells translated into KV events, with the effect rules.
//
// What each MOD cell becomes, as one table: by effect, and by whether the cell has an
// instrument and a note (a period). The translator looks its row up and applies it
// without deciding anything per cell, so a song whose effects change from cell to cell
// costs no more than one that repeats them.
//
// Every cell first moves the shared frequency (FREQ_DIVIDEND / period, for periods above
// FREQ_MIN_PERIOD). Then its row says:
//   code         the slot's first byte; EV_EMPTY is a one-byte slot, anything else an event
//                with the frequency as its value
//   arg          0, ARG_NO_INSTRUMENT, the cell's instrument, or the tone-portamento speed
//                halved (the speed is the parameter, or the last one when it is 0)
//   period       whether the channel's period becomes the cell's (even a period of 0)
//   kept         what the channel's volume becomes: unchanged, the sample's volume, the
//                parameter halved (set volume), or the volume slid by the parameter (down
//                by the low nibble when set, else up by the high one, 2.5 a unit, 0..32)
//   shown        the volume the event carries: 0, the channel's new volume, or the
//                sample's volume without keeping it
// and per effect: a pitch slide moves the channel period by the parameter (up: down in
// period) after the row is applied and gives the frequency from it; a pattern break and
// a speed of 1..31 mark the row for its global slots.
#include <array>
#include <cstdint>

#include "kvformat/kv_format.h"
#include "patterns/pattern_event.h"

namespace cellrules {

enum class Arg : std::uint8_t { Zero, NoInstrument, Instrument, PortaSpeed };
enum class Kept : std::uint8_t { Unchanged, Sample, HalfParam, Slid };
enum class Shown : std::uint8_t { Zero, Kept, Sample };

struct SlotRule {
    std::uint8_t code = EV_EMPTY;
    Arg arg = Arg::Zero;
    bool takesPeriod = false;
    Kept kept = Kept::Unchanged;
    Shown shown = Shown::Zero;
};

// The four cases of a cell, in this order.
enum Case : int { NOTHING = 0, NOTE_ONLY = 1, INSTRUMENT_ONLY = 2, NOTE_AND_INSTRUMENT = 3 };
using EffectRules = std::array<SlotRule, 4>;

constexpr SlotRule EMPTY{};

//                       code                arg                 period kept              shown
constexpr EffectRules PLAIN_NOTE = {{
    /* nothing        */ EMPTY,
    /* note           */ {EV_NOTE,            Arg::NoInstrument, true,  Kept::Unchanged, Shown::Zero},
    /* instrument     */ EMPTY,  // an instrument without note or effect is dropped
    /* both           */ {EV_NOTE_INSTRUMENT, Arg::Instrument,   true,  Kept::Sample,    Shown::Kept},
}};
// Effects the KV engine does not play keep their note and instrument.
constexpr EffectRules PASSED_OVER = {{
    EMPTY,
    {EV_NOTE_PASSED,     Arg::Zero,         true,  Kept::Unchanged, Shown::Zero},
    {EV_INSTRUMENT,      Arg::Instrument,   false, Kept::Sample,    Shown::Kept},
    {EV_NOTE_INSTRUMENT, Arg::Instrument,   true,  Kept::Sample,    Shown::Kept},
}};
// Then the slide itself; without an instrument, the volume shown is that of sample 0.
constexpr EffectRules PITCH_SLIDE = {{
    {EV_NOTE_PASSED,     Arg::Zero,         false, Kept::Unchanged, Shown::Sample},
    {EV_NOTE_INSTRUMENT, Arg::NoInstrument, true,  Kept::Unchanged, Shown::Zero},
    {EV_NOTE_INSTRUMENT, Arg::Instrument,   true,  Kept::Unchanged, Shown::Sample},
    {EV_NOTE_INSTRUMENT, Arg::Instrument,   true,  Kept::Unchanged, Shown::Sample},
}};
// The target is the current frequency; instrument and channel memories are left alone.
constexpr SlotRule PORTA{EV_TONE_PORTA, Arg::PortaSpeed, false, Kept::Unchanged, Shown::Zero};
constexpr EffectRules TONE_PORTA = {{PORTA, PORTA, PORTA, PORTA}};
// A new note with an instrument takes the sample's volume instead of sliding.
constexpr EffectRules VOLUME_SLIDE = {{
    {EV_VOLUME,          Arg::Zero,         false, Kept::Slid,      Shown::Kept},
    {EV_INSTRUMENT,      Arg::NoInstrument, true,  Kept::Slid,      Shown::Kept},
    {EV_INSTRUMENT,      Arg::Instrument,   false, Kept::Slid,      Shown::Kept},
    {EV_NOTE_INSTRUMENT, Arg::Instrument,   true,  Kept::Sample,    Shown::Kept},
}};
// The volume is the parameter halved, with no bound at 32; the sample is not consulted.
constexpr EffectRules SET_VOLUME = {{
    {EV_VOLUME,          Arg::Zero,         false, Kept::HalfParam, Shown::Kept},
    {EV_NOTE_INSTRUMENT, Arg::NoInstrument, true,  Kept::HalfParam, Shown::Kept},
    {EV_NOTE_INSTRUMENT, Arg::Instrument,   true,  Kept::HalfParam, Shown::Kept},
    {EV_NOTE_INSTRUMENT, Arg::Instrument,   true,  Kept::HalfParam, Shown::Kept},
}};
// Pattern break and set speed mark the row; their cell is a plain note, or empty without one.
constexpr EffectRules ROW_FLAG_NOTE = {{
    EMPTY,
    PLAIN_NOTE[NOTE_ONLY],
    EMPTY,
    PLAIN_NOTE[NOTE_AND_INSTRUMENT],
}};
// Effect 8 has no meaning the KV engine knows: the whole cell is dropped.
constexpr EffectRules DROPPED = {{EMPTY, EMPTY, EMPTY, EMPTY}};

// When nothing of a cell's effect reaches the KV file (the converter keeps its note and
// instrument but nothing of the effect), which the report counts as an effect the KV
// engine does not play.
enum class Unplayed : std::uint8_t { Never, Always, WithParameter, OnInstrumentNote, OutsideSpeeds };

struct EffectRow {
    EffectRules slots;
    std::int8_t pitchStep = 0;  // the channel period moves by this times the parameter
    bool breaksRow = false;
    bool setsSpeed = false;
    Unplayed unplayed = Unplayed::Never;
    const char* name = "";      // in a musician's words, for the report
    // The highest parameter the KV engine takes as a tracker does: above it, a tempo is no
    // speed, a volume more than the engine keeps. The report is told which cells pass it.
    std::uint8_t paramLimit = 0xFF;
};

// Indexed by MOD effect number.
constexpr std::array<EffectRow, 16> EFFECTS = {{
    // 0: unplayed when the parameter is not 0 (0 is no effect at all)
    /* 0 none/arpeggio  */ {PLAIN_NOTE, 0, false, false, Unplayed::WithParameter, "arpeggio"},
    /* 1 porta up       */ {PITCH_SLIDE, -1, false, false, Unplayed::Never, "portamento up"},
    /* 2 porta down     */ {PITCH_SLIDE, +1, false, false, Unplayed::Never, "portamento down"},
    /* 3 tone porta     */ {TONE_PORTA, 0, false, false, Unplayed::Never, "tone portamento"},
    /* 4 vibrato        */ {PASSED_OVER, 0, false, false, Unplayed::Always, "vibrato"},
    /* 5 porta + slide  */ {PASSED_OVER, 0, false, false, Unplayed::Always, "tone portamento + volume slide"},
    /* 6 vib + slide    */ {PASSED_OVER, 0, false, false, Unplayed::Always, "vibrato + volume slide"},
    /* 7 tremolo        */ {PASSED_OVER, 0, false, false, Unplayed::Always, "tremolo"},
    /* 8                */ {DROPPED, 0, false, false, Unplayed::Always, "panning"},
    /* 9 sample offset  */ {PASSED_OVER, 0, false, false, Unplayed::Always, "sample offset"},
    // A: on a note with an instrument, which sets the sample's volume instead, unless the
    // parameter is 0
    /* A volume slide   */ {VOLUME_SLIDE, 0, false, false, Unplayed::OnInstrumentNote,
                            "volume slide on a note with an instrument (the sample's volume is taken instead)"},
    /* B position jump  */ {PASSED_OVER, 0, false, false, Unplayed::Always, "position jump"},
    /* C set volume     */ {SET_VOLUME, 0, false, false, Unplayed::Never, "set volume", 64},
    // D: the engine breaks to row 0, whatever target the parameter names
    /* D pattern break  */ {ROW_FLAG_NOTE, 0, true, false, Unplayed::WithParameter, "pattern break target"},
    /* E extended       */ {PASSED_OVER, 0, false, false, Unplayed::Always, "extended command"},
    // F: 0, or a tempo (32 and above)
    /* F set speed      */ {ROW_FLAG_NOTE, 0, false, true, Unplayed::OutsideSpeeds, "set tempo", SPEED_PARAM_MAX},
}};
static_assert(EFFECTS[EFFECT_SET_SPEED].setsSpeed && EFFECTS[EFFECT_PATTERN_BREAK].breaksRow &&
                  EFFECTS[EFFECT_PORTA_UP].pitchStep < 0 && EFFECTS[EFFECT_UNUSED_8].slots[3].code == EV_EMPTY,
              "the table is indexed by MOD effect number");

// The frequency a cell's period gives (every period a cell can hold, 0..4095), or 0 where
// the period is no playable note and the frequency stays as it was.
constexpr int CELL_PERIODS = 4096;
constexpr std::array<std::uint16_t, CELL_PERIODS> FREQUENCY_OF_PERIOD = [] {
    std::array<std::uint16_t, CELL_PERIODS> table{};
    for (int period = FREQ_MIN_PERIOD + 1; period < CELL_PERIODS; ++period) {
        table[static_cast<std::size_t>(period)] = static_cast<std::uint16_t>(FREQ_DIVIDEND / period);
    }
    return table;
}();

}  // namespace cellrules
