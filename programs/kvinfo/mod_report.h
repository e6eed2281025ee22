#pragma once
// What converting a MOD module would drop or change, so that a musician can fix the song
// before converting it. The module is judged by the converter's own check, converted by
// the converter itself, and its cells run one by one through the converter's translator:
// nothing here decides on its own whether a module converts or what the conversion keeps.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kvinfo/json_writer.h"
#include "kvinfo/text_style.h"
#include "report/module_analysis.h"

// The largest module the converter accepts: 256 patterns, 31 samples of the longest
// length, and fewer trailing bytes than one more pattern would take.
std::int64_t largestConvertibleModule();

// Where one finding lies; fields that do not apply are -1.
struct LossPlace {
    int pattern = -1;
    int row = -1;
    int channel = -1;
    int position = -1;  // in the order list
    int sample = -1;
    std::string text;   // as the report shows it: "0/12/3 (4A2)", "sample 2 (70)", ...
};

// One kind of loss or change, found `count` times; the first few places kept.
struct Loss {
    std::string kind;   // stable key: "effect", "instrument-without-note", ... (see the man page)
    int effect = -1;    // for kind "effect": the MOD effect number
    std::string what;   // the sentence that names it
    std::string unit;   // what is counted, singular and plural: "cell", "cells"
    std::string units;
    std::int64_t count = 0;
    std::vector<LossPlace> places;
    bool slight = false;  // a small shift, heard only side by side
    std::string advice;   // how to avoid it in the tracker; empty when nothing can be done
    bool adaptable = false;  // kavrin --adapt writes what a tracker plays for it
};

// A sample header as the module holds it, before the converter halves or limits anything.
struct ModSampleHeader {
    int number = 0;
    std::string name;  // as the file holds it, up to its first 0 byte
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
    std::string title;   // as the file holds it, up to its first 0 byte
    std::string tag;     // the four bytes at MOD_TAG_OFFSET
    int songLength = 0;  // as the module holds it, 0..255
    std::vector<int> orders;  // the positions the song plays, at most 128
    int patternCount = 0;     // patterns the file's length holds, never below 0
    std::vector<ModSampleHeader> samples;  // those with data or a name
    std::vector<std::uint8_t> kv;          // the KV file it converts to
    std::vector<Loss> losses;
    ModuleAnalysis analysis;  // of a module that converts
    bool adapted = false;     // of the conversion kavrin --adapt makes
    std::string text;    // the whole report for a person (empty for NotAMod)
    int status = 0;      // 1 not a module or refused, 2 losses, 0 none
};

// `longer`: the file holds more than the bytes given (at most largestConvertibleModule()),
// so the converter refuses it whatever those bytes are.
// `adapt`: the conversion and the report of kavrin --adapt.
ModReport reportModule(const std::string& name, std::span<const std::uint8_t> image, bool longer,
                       const TextStyle& style, bool adapt = false);

// The members of the file's JSON object for a module that converts or is refused (the
// caller writes "name", "kind", "status" and "error").
void writeModJson(JsonWriter& json, const ModReport& report);
