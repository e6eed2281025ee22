#pragma once
// kavrin's library, for game tools: convert a MOD module (4 channels, 31 samples, tag
// "M.K." or "FLT4") into a KV file, the chunked "Mus1" format a game's sound engine
// plays; report what a conversion changes; read a KV file strictly; render a song to PCM
// frames through the project's model of the engine, a block at a time. Everything works
// on bytes in memory.
//
// Expected outcomes are values, never exceptions: a file that is not a module, a module
// the converter refuses and a damaged KV file each come back as a result that says why
// (`reason`; a failed result holds nothing else: no KV bytes, no notes, no song). Only
// misuse throws: std::invalid_argument for a preview rate, options or a song out of
// range, and std::bad_alloc when memory runs out.
//
// Threads: every function may be called from several threads at once; results are plain
// values. A Preview is changed by render(): one thread at a time may use it.
// Limits: a KV file holds at most 128 song positions (a longer order list is cut, and the
// report says so), 31 samples of at most 65,534 bytes (a longer one is Refused) and 256
// patterns; the preview renders at PREVIEW_MIN_RATE to PREVIEW_MAX_RATE.
//
//   kavrin::Conversion conversion = kavrin::convert(moduleBytes);
//   if (!conversion) std::cerr << conversion.reason << '\n';
//   else write(conversion.kv);
// (GCC 10 and Clang 10 say 201709L for -std=c++20; C++17 is 201703L.)
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201709L
#error "kavrin.h needs C++20 (g++ -std=c++20); from C or C++17, use kavrin_c.h"
#endif
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The version macros of this header and the export macro; kavrin::version() gives the
// version of the library linked.
#include "kavrin_config.h"

namespace kavrin {

struct Version {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

KAVRIN_API Version version();
KAVRIN_API const char* versionText();  // "1.0.0"

// ---- Converting a module ----------------------------------------------------------------

enum class Outcome {
    Converted,    // the KV file is in `kv` (or, from a stream, all given to the writer)
    NotAModule,   // no "M.K." or "FLT4" tag at byte 1080, or shorter than a MOD header
    Refused,      // a module the KV format cannot hold (a sample above 65,534 bytes, ...),
                  // or that the options refuse (strict, positions the song lacks)
    ReadFailed,     // a stream's reader failed (convertFile: the source could not be read)
    WriteFailed,    // a stream's writer failed: what it took is the start of a KV file only
    TargetRefused,  // convertFile (kavrin_files.h): a target the programs never replace
};

// How to convert; the defaults are those of the kavrin program without options.
struct ConvertOptions {
    // Refuse a damaged module (patterns or sample data the file lacks, a loop running
    // past its sample's end), as kavrin --strict, instead of converting it with a note.
    bool strict = false;
    // Only song positions positionsFirst to positionsLast (from 0) of the order list, as
    // kavrin --positions FIRST-LAST: one song of several. -1 in both: the whole list.
    // Numbers outside 0..127 or first after last throw std::invalid_argument; positions
    // the module's song does not reach are Outcome::Refused.
    int positionsFirst = -1;
    int positionsLast = -1;
    // As kavrin --adapt: the events carry the pitches and volumes a tracker reaches at the
    // end of each row (finetune, slides at the row's speed, tone portamento toward the
    // channel's own note), in the same events; the notes name only what still differs.
    bool adapt = false;
};

// Something the module holds that the KV file does not carry or plays differently. The KV
// bytes are the same with or without it; a note only says what a musician may want to fix.
struct Note {
    std::string kind;        // stable key: "missing-pattern", "effect", ... as kvinfo --json
    int effect = -1;         // kind "effect": the MOD effect number (4 vibrato, ...)
    std::int64_t count = 0;  // how many, in the unit the text names
    std::string text;        // one line for a person
};

struct Conversion {
    Outcome outcome = Outcome::NotAModule;
    std::vector<std::uint8_t> kv;  // Converted: the whole KV file
    std::string reason;            // NotAModule, Refused: why, as a sentence's tail
    std::vector<Note> notes;       // Converted: empty for a clean module

    explicit operator bool() const { return outcome == Outcome::Converted; }
};

// What the module's header alone says, without converting it: as quick as reading 1084
// bytes. `reason` is empty for an accepted module.
struct ModuleCheck {
    Outcome outcome = Outcome::NotAModule;  // Converted: it will convert
    std::string reason;
    std::string title;  // as the file holds it, up to its first 0 byte
    std::string tag;    // the four bytes at byte 1080, as they stand

    explicit operator bool() const { return outcome == Outcome::Converted; }
};

// How a module is converted. By default the KV file is exactly what the format's rules
// give. `adapt` (kavrin --adapt): the events carry the pitches and volumes a tracker
// reaches at the end of each row (finetune, slides at the row's speed, tone portamento
// toward the channel's own note), in the same events, same order, same kinds; the notes
// and the report then name only what still differs.
KAVRIN_API ModuleCheck checkModule(std::span<const std::uint8_t> module);
KAVRIN_API Conversion convert(std::span<const std::uint8_t> module);
KAVRIN_API Conversion convert(std::span<const std::uint8_t> module, const ConvertOptions& options);

// Streams, so that a tool converts without holding either file. `read` copies up to
// into.size() bytes from `offset` on into `into` and returns how many: fewer is fine
// (even one at a time), 0 means the module ends there, READ_FAILED that the read failed.
// The module is read front to back twice (the KV file, then the notes), the same bytes
// for the same offset. `write` takes the KV file's bytes in order and returns false when
// it could not take them all. An exception thrown by either ends the conversion as
// ReadFailed or WriteFailed, with its what() as the reason.
inline constexpr std::size_t READ_FAILED = static_cast<std::size_t>(-1);
struct ModuleStream {
    std::function<std::size_t(std::int64_t offset, std::span<std::uint8_t> into)> read;
    std::int64_t length = 0;  // the module's length in bytes
};
using KvWrite = std::function<bool(std::span<const std::uint8_t> bytes)>;

// Nothing is written for a module that does not convert: the check comes first. The
// result's `kv` stays empty; Converted: the writer has had the whole file.
KAVRIN_API Conversion convert(const ModuleStream& module, const KvWrite& write, const ConvertOptions& options = {});

// ---- The module report: what a conversion changes, as data ---------------------------

// Where one change lies; fields that do not apply are -1 (value and limit 0).
struct ReportPlace {
    int pattern = -1;
    int row = -1;
    int channel = -1;    // 1..4
    int position = -1;   // in the order list
    int sample = -1;     // 1..31
    int effect = -1;     // a cell's effect (0..15) and its parameter (0..255)
    int parameter = -1;
    std::int64_t value = 0;  // a sample's volume, finetune, bytes present or loop end
    std::int64_t limit = 0;  // a sample's length
    std::string text;        // as the report shows it: "0/12/3 (4A2)", "2 (volume 70)" ...
};

// One kind of change, found `count` times. The kinds and their words are those of
// kvinfo --mod; `kind` is the stable key its JSON gives. A refused module has the kinds
// "refused", "sample-volume", "sample-too-long" and "not-examined".
struct Change {
    std::string kind;         // "effect", "instrument-without-note", "song-timing" ...
    int effect = -1;          // kind "effect": the MOD effect number (14 for every Ex, 15 for F00)
    int effectKind = -1;      // ... and which of the dropped effects: the extended commands
                              // apart by what they do (the JSON's "effectKind")
    std::int64_t heardRows = 0;  // channel-rows that sound different from it, most first
    bool slight = false;      // a small shift, heard only side by side
    std::int64_t count = 0;
    std::string unit;         // what `count` counts, one and many: "cell", "cells"; empty:
    std::string units;        // the change is not counted
    std::string what;         // the words that name it
    std::string advice;       // how to avoid it in the tracker; empty when nothing can be done
    std::vector<ReportPlace> places;  // the first few, in file order
};

// A sample header as the module holds it, before the converter halves or limits anything.
struct ModuleSample {
    int number = 0;
    std::string name;             // up to its first 0 byte, without trailing blanks
    std::int64_t length = 0;      // bytes
    int volume = 0;               // 0..64 in a sound module
    std::int64_t loopStart = 0;   // bytes
    std::int64_t loopLength = 0;  // bytes; 2 or less: no loop
};

struct ModuleReport {
    Outcome outcome = Outcome::NotAModule;  // Converted: the module converts
    std::string reason;                      // NotAModule, Refused: why
    std::string title;
    std::string tag;
    int songLength = 0;              // as the module holds it, 0..255
    std::vector<int> orders;         // the positions the song plays, at most 128
    int patternCount = 0;            // patterns the file's length holds
    std::vector<ModuleSample> samples;  // those with data or a name
    std::vector<Change> changes;     // heard ones first; empty for a clean module
    double kvSeconds = 0;            // how long the KV file plays: the order list straight through
    double trackerSeconds = 0;       // how long a tracker plays it (following jumps and loops)
    bool trackerLoops = false;       // a tracker then plays part of it again
    // What the listener hears first, as the report's first lines say it: the song's length
    // and pace against a tracker and why, the channels silent or much quieter in the game
    // for a stretch and what starts it, the channels on the other side.
    std::vector<std::string> listener;
    // The whole report as kvinfo --mod prints it for a file of the name given (empty for
    // NotAModule), and the JSON document kvinfo --mod --json writes for it: byte for byte.
    std::string text;
    std::string json;

    explicit operator bool() const { return outcome == Outcome::Converted; }
};

// What kvinfo --mod reports, without converting anything to a file. `name` is the file's
// name as the text's first line and the JSON give it; without one, "module". With
// `options.adapt`, what kvinfo --mod --adapt reports: only what still differs.
KAVRIN_API ModuleReport reportModule(std::span<const std::uint8_t> module);
KAVRIN_API ModuleReport reportModule(std::span<const std::uint8_t> module, const std::string& name);
KAVRIN_API ModuleReport reportModule(std::span<const std::uint8_t> module, const ConvertOptions& options);
KAVRIN_API ModuleReport reportModule(std::span<const std::uint8_t> module, const std::string& name,
                                     const ConvertOptions& options);
// Whether ConvertOptions::adapt writes what a tracker plays for a kind of change (a
// Change's or a Note's `kind`).
KAVRIN_API bool adaptable(std::string_view kind);

// ---- Reading a KV file ------------------------------------------------------------------

// Event codes of a pattern slot.
inline constexpr std::uint8_t EVENT_EMPTY = 0;              // nothing in this slot
inline constexpr std::uint8_t EVENT_TONE_PORTA = 4;         // argument: speed; value: target frequency
inline constexpr std::uint8_t EVENT_BREAK = 6;              // global: next pattern after this row
inline constexpr std::uint8_t EVENT_SPEED = 8;              // global: value = speed x 160
inline constexpr std::uint8_t EVENT_NOTE = 0x80;            // note (value: frequency), no instrument
inline constexpr std::uint8_t EVENT_NOTE_PASSED = 0x81;     // note under an effect not played
inline constexpr std::uint8_t EVENT_NOTE_INSTRUMENT = 0x82; // note with instrument and volume
inline constexpr std::uint8_t EVENT_INSTRUMENT = 0x83;      // instrument and volume, no note
inline constexpr std::uint8_t EVENT_VOLUME = 0x87;          // volume only

inline constexpr int CHANNELS = 4;
inline constexpr int SLOTS_PER_ROW = 8;  // channels 1 to 4, then four global slots
inline constexpr int ROWS_PER_PATTERN = 64;

// One slot of a pattern row, as the file holds it.
struct Event {
    std::uint8_t code = EVENT_EMPTY;
    std::uint8_t argument = 0;  // the instrument (255: none), or the tone portamento speed
    std::uint16_t value = 0;    // a frequency, or the scaled speed
    std::uint8_t volume = 0;    // a channel event's volume, 32 full
};

using Row = std::array<Event, SLOTS_PER_ROW>;

struct Pattern {
    int number = 0;         // as the order list names it
    std::vector<Row> rows;  // ROWS_PER_PATTERN of them
};

struct Sample {
    int number = 0;                   // 1..31
    std::vector<std::int8_t> data;    // in playing order (the file stores it back to front)
    std::int32_t loopStart = 0;       // in `data`; loopEnd 0: the sample does not loop
    std::int32_t loopEnd = 0;         // one past the loop's last byte
    std::uint16_t storedLoopStart = 0;  // the fields as the file holds them (0xFFFF: none)
    std::uint16_t storedLoopEnd = 0;

    bool loops() const { return loopEnd > loopStart; }
};

struct Song {
    std::vector<int> orders;        // pattern numbers, in song order
    std::vector<Pattern> patterns;  // in file order: 0, 1, 2 ...
    std::vector<Sample> samples;    // in file order, only those the file holds
};

// The first byte of a KV file that no conversion could have written.
struct KAVRIN_API KvFault {
    std::int64_t offset = 0;  // the file's length when it was cut short
    std::string expected;     // what a valid file holds there

    std::string message() const;  // "at byte 19 (0x13) expected ..."
};

struct KvRead {
    std::optional<Song> song;  // a valid file
    KvFault fault;             // else where and why it is not

    explicit operator bool() const { return song.has_value(); }
};

KAVRIN_API KvRead readKv(std::span<const std::uint8_t> kvFile);

// ---- Preview ------------------------------------------------------------------------------

inline constexpr std::int32_t PREVIEW_MIN_RATE = 8000;
inline constexpr std::int32_t PREVIEW_MAX_RATE = 192000;

struct PreviewSettings {
    std::int32_t rate = 44100;     // frames per second, PREVIEW_MIN_RATE..PREVIEW_MAX_RATE
    bool mono = false;             // stereo: channels 1 and 2 left, 3 and 4 right
    std::int64_t frameLimit = -1;  // stop after this many frames; -1: the whole song
};

// Renders a song to signed 16-bit frames (interleaved left, right in stereo), a block at
// a time, so that an editor can play the first block while it asks for the next. The
// song is copied in; the Song given may go.
class KAVRIN_API Preview {
public:
    // Throws std::invalid_argument for a rate out of range.
    Preview(const Song& song, PreviewSettings settings = {});
    Preview(Preview&&) noexcept;
    Preview& operator=(Preview&&) noexcept;
    ~Preview();

    int channels() const;  // 2, or 1 for mono
    std::int32_t rate() const;
    std::int64_t totalFrames() const;  // the song's, or the limit when sooner
    std::int64_t framesDone() const;
    bool finished() const;
    // Song positions that name a pattern the file lacks: the preview skips them.
    const std::vector<int>& skippedPositions() const;

    // Fills `out` with the next frames, at most out.size() / channels() of them; returns
    // how many, 0 once finished.
    std::size_t render(std::span<std::int16_t> out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kavrin
