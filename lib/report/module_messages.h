#pragma once
// What the program tells about a module beyond its fixed texts: what was found in place
// of an accepted tag, and after a conversion what the module holds that the KV file
// cannot carry. Each is a reason for a "kavrin: NAME: reason" line.
#include <cstdint>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "report/module_analysis.h"

// kavrin's fixed texts for a source it cannot take, which the page repeats word for word.
inline constexpr const char* FILE_NOT_FOUND = "File not found.";
inline constexpr const char* NOT_A_MOD = "File not a reconizeable MOD file";  // spelled as users know it
// The reason in "kavrin: NAME: is empty" for a source of no bytes.
inline constexpr const char* IS_EMPTY = "is empty";

// For a source that is not a MOD file: the tag at byte 1080 and the kind of module it
// names, or that the file is too short to hold a tag at all.
std::string foundInsteadOfTag(const ModuleCheck& check, std::int64_t length);

// Why a file is not a module, as every report and the APIs say it: "not a MOD module: the
// tag at byte 1080 is "6CHN", a 6-channel module".
std::string notAModuleReason(const ModuleCheck& check, std::int64_t length);

// "1 byte", "2 bytes": a count with the word for one or for many.
std::string countOf(std::int64_t count, const char* one, const char* many);

// What the file lacks or holds beyond its song, one entry per kind: the kind's key as
// kvinfo's JSON names it, what it counts, the sentence, and whether it is damage (what
// --strict refuses) rather than bytes left over.
struct FileWarning {
    const char* key;
    std::int64_t count;
    std::string text;
    bool damage;
};
std::vector<FileWarning> fileWarnings(const ConversionNotes& notes);

// One line per kind of damage: patterns, sample data or loops the file does not hold.
std::vector<std::string> damageLines(const ConversionNotes& notes);

// The damage and the bytes left over: warnings, printed even under --quiet.
std::vector<std::string> warningLines(const ConversionNotes& notes);

// What the game plays differently from a tracker, counted by kind as kvinfo --mod counts
// it (the effects the KV engine does not play, then the other changes, then the slight
// shifts), in one line; none for a module without any. The warning lines say the rest.
// `sourceWord` is the source as a shell command line takes it, for the hint to run kvinfo.
std::vector<std::string> changeNoteLines(const ModuleAnalysis& analysis, const std::string& sourceWord);
