#pragma once
// The one report of what converting a MOD module would drop or change, so that a musician
// can fix the song before converting it: the model (ModReport, a Loss per kind of change,
// its words, advice and first places, all from the table of kinds in change_kinds.h), and
// its one text and one JSON rendering. kvinfo --mod, the C and C++ APIs and the page print
// these and nothing else. The module is judged by the converter's own check, converted by
// the converter itself, and its cells counted by the module analysis: nothing here decides
// on its own whether a module converts or what the conversion keeps.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "kvformat/kv_layout.h"
#include "report/json_writer.h"
#include "report/kv_summary.h"
#include "report/listener_view.h"
#include "report/module_analysis.h"
#include "report/text_style.h"

// The largest module the converter accepts: 256 patterns, 31 samples of the longest
// length, and fewer trailing bytes than one more pattern would take.
std::int64_t largestConvertibleModule();

// Where one finding lies; fields that do not apply are -1 (value and limit 0).
struct LossPlace {
    int pattern = -1;
    int row = -1;
    int channel = -1;
    int position = -1;  // in the order list
    int sample = -1;
    int effect = -1;     // at a cell: its effect and parameter
    int parameter = -1;
    std::int64_t value = 0;  // at a sample: its volume, finetune, bytes present, loop end, length
    std::int64_t limit = 0;  // at a sample: its length, or the notes it plays
    std::string text;   // as the report shows it: "0/12/3 (4A2)", "2 (volume 70)", ...
};

// One kind of loss or change, found `count` times; the first few places kept.
struct Loss {
    ChangeKind change = ChangeKind::Effect;
    std::string kind;   // the table's stable key: "effect", "instrument-without-note", ...
    int effect = -1;    // for kind "effect": the MOD effect number (14 for every Ex, 15 for F00)
    int effectKind = -1;  // ... and the kind it is counted as (unplayedKind)
    std::string what;   // the sentence that names it
    std::string unit;   // what is counted, singular and plural: "cell", "cells"; empty:
    std::string units;  // not counted
    std::int64_t count = 0;
    std::vector<LossPlace> places;
    std::int64_t heardRows = 0;  // channel-rows that sound different from it (ListenerView)
    bool slight = false;  // a small shift, heard only side by side
    std::string advice;   // how to avoid it in the tracker; empty when nothing can be done
    bool adaptable = false;  // kavrin --adapt writes what a tracker plays for it
};

// A sample header as the module holds it, before the converter halves or limits anything.
struct ModSampleHeader {
    int number = 0;
    std::string name;  // as the file holds it, up to its first 0 byte, without trailing blanks
    std::int64_t length = 0;      // bytes: the length word doubled
    int volume = 0;               // 0..64 in a sound module
    std::int64_t loopStart = 0;   // bytes
    std::int64_t loopLength = 0;  // bytes; 2 or less: no loop
};

struct ModReport {
    enum class Verdict { NotAMod, Refused, Converts };
    Verdict verdict = Verdict::NotAMod;
    std::string reason;  // NotAMod: why not; Refused: the converter's reason
    std::int64_t size = 0;  // of the module file, or of the part read when `longer`
    bool longer = false;    // the file holds more than `size` bytes
    std::string title;   // as the file holds it, up to its first 0 byte, without trailing blanks
    std::string tag;     // the four bytes at MOD_TAG_OFFSET
    int songLength = 0;  // as the module holds it, 0..255
    std::vector<int> orders;  // the positions the song plays, at most 128
    int patternCount = 0;     // patterns the file's length holds, never below 0
    std::vector<ModSampleHeader> samples;  // those with data or a name
    // The KV file it converts to, as the conversion recorded it (the bytes are not kept),
    // and what the report shows of it.
    KvLayout kvLayout;
    KvFigures kvFigures;
    std::vector<Loss> losses;
    ModuleAnalysis analysis;  // of a module that converts
    bool adapted = false;     // of the conversion kavrin --adapt makes
    ListenerView listener;    // what the listener hears first, of a module that converts
    std::string text;    // the whole report for a person (empty for NotAMod)
    int status = 0;      // 1 not a module or refused, 2 losses, 0 none
};

// A name field of a module (the title, a sample's name) as the file holds it: up to its
// first 0 byte, without trailing blanks. The one reader of names, for every report.
std::string moduleName(std::span<const std::uint8_t> module, std::size_t offset, std::size_t size);
std::string moduleTitle(std::span<const std::uint8_t> module);  // "" for a file too short

// `name`: the file as the report's first line names it. `longer`: the file holds more than
// the bytes given (at most largestConvertibleModule()), so the converter refuses it whatever
// those bytes are.
ModReport reportModule(const std::string& name, std::span<const std::uint8_t> image, bool longer,
                       const TextStyle& style, bool adapt = false);
// The report reads no byte of a module past its header and the most patterns a module that
// converts holds: a caller may give it only these first bytes of a longer file, and the
// file's whole `length` beside them.
inline constexpr std::int64_t MOD_REPORT_BYTES = MOD_HEADER_SIZE + MAX_PATTERN_CHUNKS * PATTERN_SIZE;
ModReport reportModule(const std::string& name, std::span<const std::uint8_t> image, std::int64_t length,
                       bool longer, const TextStyle& style, bool adapt = false);

// The report's JSON: the members of a file's object after its "name" and "kind" (its
// "status" and "error", then the module's members for one that converts or is refused).
void writeModJson(JsonWriter& json, const ModReport& report);

// The whole JSON document kvinfo --mod --json writes for this one file.
std::string modJsonDocument(const std::string& name, std::span<const std::uint8_t> image, const ModReport& report);

// A kind of change in one line for a person, without its places: the report's sentence
// and its count, as the API's notes give it.
std::string lossSentence(const Loss& loss);

// What a conversion tells beside its KV file, one note per kind: the file's damage and the
// bytes left over, in kavrin's words, then each kind of change the game plays differently,
// counted as kavrin's note line counts it and, where the line only names it, in the
// report's own sentence.
struct ConversionNote {
    std::string kind;  // the table's key
    int effect = -1;   // for kind "effect": the MOD effect number
    std::int64_t count = 0;
    std::string text;
};
std::vector<ConversionNote> conversionNotes(const ModuleAnalysis& analysis);
