#pragma once
// Every kind of change the conversion makes to what a module sounds like, as one table:
// its stable key, whether it is heard or only a slight shift, what it counts, the words
// that name it and the advice for the musician who wants to avoid it in the tracker.
// Reports (kvinfo --mod, kavrin's notes) take all their words from here.
#include <array>
#include <cstdint>
#include <string>

#include "patterns/unplayed_effects.h"

enum class ChangeKind : std::uint8_t {
    // A module the converter refuses: why, and what it did not look at.
    Refused,
    // The file against its header.
    SongLength,         // positions past 128 dropped
    MissingPattern,     // song positions naming a pattern the file lacks
    ShortFile,          // the file's length holds fewer patterns than the order table names
    ExtraPatterns,      // ... or more
    MissingSampleData,  // sample data past the end of the file
    TrailingBytes,      // bytes after the last sample
    SampleVolume,       // a sample volume above 64
    SampleTooLong,      // a sample the KV format cannot hold: refuses the module
    NotExamined,        // a refused module's patterns, not looked at
    LoopOutsideSample,  // a loop that runs past its sample's data
    // Cells, in the order a musician meets them.
    Effect,               // an effect the KV engine does not play (one entry per effect)
    InstrumentWithoutNote,
    InstrumentAbove31,
    PitchSlideSpeed,
    VolumeSlideSpeed,
    Finetune,
    LowPeriod,
    PortaNeverMoves,
    PortaOtherTarget,
    PortaSharedSpeed,
    PortaInstrumentVolume,
    SilentNote,
    InstrumentRestart,
    InstrumentPitchJump,
    NoteNotRestarted,
    SetVolumeAbove64,
    // The song as a whole.
    SongTiming,
    // Slight shifts, heard only side by side.
    PortaOddSpeed,
    FinetuneSlight,
    // Only under --adapt: a row a tracker plays at more than one speed, adapted for the first.
    AdaptOtherSpeed,
    // Slight, heard only side by side.
    VolumeSlideRowStart,  // a volume slide at speed 6, moved at the row's start
};
inline constexpr int CHANGE_KIND_COUNT = static_cast<int>(ChangeKind::VolumeSlideRowStart) + 1;

enum class Severity : std::uint8_t { Heard, Slight };

struct ChangeKindInfo {
    ChangeKind kind;
    const char* key;     // stable, for scripts: the JSON "kind"
    Severity severity;
    const char* unit;    // what is counted, one and many; "" when the finding is not counted
    const char* units;
    const char* what;    // the report's words; for Effect, the effect's name follows, for
                         // Refused the converter's reason
    const char* briefOne;  // a few words for kavrin's one-line count: for a count of one,
    const char* brief;     // and for more
    const char* advice;  // how to avoid it in the tracker; "" when there is nothing to do
};

// Indexed by ChangeKind.
inline constexpr std::array<ChangeKindInfo, CHANGE_KIND_COUNT> CHANGE_KINDS = {{
    {ChangeKind::Refused, "refused", Severity::Heard, "", "", "refused: ", "", "", ""},
    {ChangeKind::SongLength, "song-length", Severity::Heard, "position dropped", "positions dropped",
     "song length above 128", "position past 128", "positions past 128", "keep the song to 128 positions"},
    {ChangeKind::MissingPattern, "missing-pattern", Severity::Heard, "position", "positions",
     "song positions naming a pattern the file lacks", "", "", ""},
    {ChangeKind::ShortFile, "short-file", Severity::Heard, "", "", "", "", "", ""},
    {ChangeKind::ExtraPatterns, "extra-patterns", Severity::Heard, "", "", "", "", "", ""},
    {ChangeKind::MissingSampleData, "missing-sample-data", Severity::Heard, "sample", "samples",
     "sample data missing from the end of the file", "", "", ""},
    {ChangeKind::TrailingBytes, "trailing-bytes", Severity::Heard, "byte", "bytes",
     "bytes after the last sample's data, not converted", "", "", ""},
    {ChangeKind::SampleVolume, "sample-volume", Severity::Heard, "sample", "samples",
     "sample volume above 64", "sample above volume 64", "samples above volume 64", "set the sample's volume to 64 or less"},
    {ChangeKind::SampleTooLong, "sample-too-long", Severity::Heard, "sample", "samples",
     "samples longer than 65534 bytes", "", "", ""},
    {ChangeKind::NotExamined, "not-examined", Severity::Heard, "", "", "the patterns were not examined", "", "", ""},
    {ChangeKind::LoopOutsideSample, "loop-outside-sample", Severity::Heard, "sample", "samples",
     "loop running past the sample's data, written as it stands", "", "",
     "end the loop within the sample"},
    {ChangeKind::Effect, "effect", Severity::Heard, "cell", "cells", "", "", "", ""},
    {ChangeKind::InstrumentWithoutNote, "instrument-without-note", Severity::Heard, "cell", "cells",
     "instrument without a note (dropped)", "instrument without a note", "instruments without a note",
     "give the instrument a note, or set the volume with C"},
    {ChangeKind::InstrumentAbove31, "instrument-above-31", Severity::Heard, "cell", "cells",
     "instrument number above 31", "instrument above 31", "instruments above 31", ""},
    {ChangeKind::PitchSlideSpeed, "pitch-slide-speed", Severity::Heard, "cell", "cells",
     "pitch slide moves its depth once a row; a tracker moves it on every tick but the first",
     "pitch slide",
     "pitch slides",
     "for the same slide in the game, write the depth times (speed-1)"},
    {ChangeKind::VolumeSlideSpeed, "volume-slide-speed", Severity::Heard, "cell", "cells",
     "volume slide at a speed other than 6, moved as far as a tracker's at speed 6",
     "volume slide off speed 6", "volume slides off speed 6",
     "for the same slide in the game, write the depth times (speed-1)/5 (at speed 3, A04 as A02)"},
    {ChangeKind::Finetune, "finetune", Severity::Heard, "cell", "cells",
     "notes of a finetuned sample, played without the finetune", "finetuned note", "finetuned notes",
     "retune the sample, or set its finetune to 0 and transpose"},
    {ChangeKind::LowPeriod, "low-period", Severity::Heard, "cell", "cells",
     "note of period 90 or below, played at the frequency before it", "note too high", "notes too high",
     "transpose the note down"},
    {ChangeKind::PortaNeverMoves, "porta-never-moves", Severity::Heard, "cell", "cells",
     "tone portamento of speed 1, halved to 0: it never moves", "tone portamento that never moves", "tone portamentos that never move",
     "use an even tone-portamento speed"},
    {ChangeKind::PortaOtherTarget, "porta-other-target", Severity::Heard, "cell", "cells",
     "tone portamento without a note of its own, toward the last note of any channel "
     "instead of its own target",
     "tone portamento toward another note",
     "tone portamentos toward another note",
     "give the tone portamento its target note on each row"},
    {ChangeKind::PortaSharedSpeed, "porta-shared-speed", Severity::Heard, "cell", "cells",
     "tone portamento 300, at the speed another channel's last one set",
     "tone portamento at another channel's speed",
     "tone portamentos at another channel's speed", "write the speed on every tone portamento"},
    {ChangeKind::PortaInstrumentVolume, "porta-instrument-volume", Severity::Heard, "cell", "cells",
     "tone portamento with an instrument keeps the channel's volume, not the sample's",
     "tone portamento keeping the volume",
     "tone portamentos keeping the volume", "set the volume with C on the row before"},
    {ChangeKind::SilentNote, "silent-note", Severity::Heard, "cell", "cells",
     "note without an instrument under a pitch slide, written at volume 0: silent",
     "silent note",
     "silent notes", "give the note its instrument number"},
    {ChangeKind::InstrumentRestart, "instrument-restart", Severity::Heard, "cell", "cells",
     "instrument without a note under a pitch slide or set volume restarts the sample at "
     "another channel's pitch",
     "sample restarted",
     "samples restarted", "give the instrument its note, or leave the instrument out"},
    {ChangeKind::InstrumentPitchJump, "instrument-pitch-jump", Severity::Heard, "cell", "cells",
     "instrument without a note under a volume slide or an effect the KV engine does not "
     "play: the pitch jumps to another channel's note (under a volume slide the volume is not "
     "reset)",
     "pitch jump",
     "pitch jumps", "leave the instrument out, or give it its note"},
    {ChangeKind::NoteNotRestarted, "note-not-restarted", Severity::Heard, "cell", "cells",
     "note without an instrument under a volume slide or an effect the KV engine does not "
     "play: the sample is not restarted, only its pitch changes",
     "note not restarted",
     "notes not restarted", "give the note its instrument number"},
    {ChangeKind::SetVolumeAbove64, "set-volume-above-64", Severity::Heard, "cell", "cells",
     "set volume above 64: kept as written, so the volume slides after it start from there",
     "set volume above 64",
     "set volumes above 64", "set volumes of 64 or less"},
    {ChangeKind::SongTiming, "song-timing", Severity::Heard, "", "", "", "", "", ""},
    {ChangeKind::PortaOddSpeed, "porta-odd-speed", Severity::Slight, "cell", "cells",
     "tone portamento of odd speed, halved: 303 moves as 302", "odd tone-portamento speed", "odd tone-portamento speeds",
     "use an even tone-portamento speed"},
    {ChangeKind::FinetuneSlight, "finetune-slight", Severity::Slight, "cell", "cells",
     "notes of a sample of finetune +1 or -1 (12 cents), played without it",
     "slightly finetuned note",
     "slightly finetuned notes", "retune the sample, or set its finetune to 0"},
    {ChangeKind::AdaptOtherSpeed, "adapt-other-speed", Severity::Heard, "cell", "cells",
     "slide on a row a tracker also plays at another speed, adapted for the speed it first plays it at",
     "slide adapted for another speed", "slides adapted for another speed",
     "give the pattern one speed wherever the song plays it"},
    {ChangeKind::VolumeSlideRowStart, "volume-slide-row-start", Severity::Slight, "cell", "cells",
     "volume slide at speed 6: the game moves the whole row's slide at the row's start, odd depths "
     "rounded (A01 fades out in 16 rows, in a tracker in 13; A0F silences at once, in a tracker over 80 ms)",
     "volume slide at the row's start", "volume slides at the row's start",
     "slide by even depths, or expect the difference"},
}};

// The advice for a song whose samples are all tuned alike, in place of the finetune's own:
// its intervals hold, and no transposition moves it by less than a semitone.
inline constexpr const char* FINETUNE_ALIKE_ADVICE =
    "every sample the song plays is tuned %+d (%d cents): the game plays the whole song that far "
    "off, in tune with itself; retune the samples' data by that much and set the finetune to 0, or "
    "leave it";

// How to avoid each kind of dropped effect in the tracker, by the kind a cell's effect is
// counted as (unplayedKind); "" for the effects the KV engine plays.
inline constexpr std::array<const char*, UNPLAYED_KIND_COUNT> EFFECT_ADVICE = {
    "write the arpeggio out as notes on successive rows",                       // 0
    "",                                                                           // 1
    "",                                                                           // 2
    "",                                                                           // 3
    "write the vibrato out as small pitch slides (1xx, 2xx), or leave it out",  // 4
    "split it: a tone portamento (3xx) and a volume slide on the rows after",   // 5
    "keep the volume slide (Axy) and leave the vibrato out",                    // 6
    "write the tremolo out as volume changes (Cxx) on successive rows",         // 7
    "pan in the game instead: the KV engine has no panning",                    // 8
    "cut the sample so that it starts where the offset points",                 // 9
    "start the slide on the row after the note, or set the volume with C",      // A on a note with an instrument
    "arrange the order list so that it plays straight through",                 // B
    "",                                                                           // C
    "break to row 0 only (D00): the engine always goes to row 0",               // D
    "",                                                                           // E: every Ex counts as its own
    "use speeds 1 to 31 (F01-F1F): the engine has no tempo; at tempo T, speed s lasts as "
    "speed s*125/T does at 125",                                                // F20-FFF
    "write the loop out: copy the rows as many times as they repeat",           // E6x
    "write the delay out as empty rows",                                        // EEx
    "leave it out: the game has no filter",                                     // E0x
    "write E1x as 10x and E2x as 20x: the game moves a pitch slide once a row, as a fine slide moves",
    "leave it out: the game's tone portamento moves in steps of its own",       // E3x
    "leave it out: the game plays no vibrato or tremolo",                       // E4x, E7x
    "set the finetune in the sample instead, or retune its data",               // E5x
    "leave it out: the KV engine has no panning",                               // E8x
    "write each retrigger out as a note of its own row (at a higher speed if need be)",  // E9x
    "write the volume it reaches with C on its row",                            // EAx, EBx
    "write C00 on the row the note should stop (at a higher speed if need be)", // ECx
    "move the note to a later row (at a higher speed if need be)",              // EDx
    "leave it out: the game plays the sample as it stands",                     // EFx
    "leave it out; end the order list where the song should end",              // F00
};

constexpr const ChangeKindInfo& changeKindInfo(ChangeKind kind) {
    return CHANGE_KINDS[static_cast<std::size_t>(kind)];
}

// "1 pitch slide", "12 pitch slides": the count with the kind's few words.
inline std::string briefCount(const ChangeKindInfo& info, std::int64_t count) {
    return std::to_string(count) + " " + (count == 1 ? info.briefOne : info.brief);
}

static_assert([] {
    for (int k = 0; k < CHANGE_KIND_COUNT; ++k) {
        if (static_cast<int>(CHANGE_KINDS[static_cast<std::size_t>(k)].kind) != k) return false;
    }
    return true;
}(), "the table is indexed by ChangeKind");
