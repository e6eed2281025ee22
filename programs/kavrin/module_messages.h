#pragma once
// What the program tells about a module beyond its fixed texts: what was found in place
// of an accepted tag, and after a conversion what the module holds that the KV file
// cannot carry. Each is a reason for a "kavrin: NAME: reason" line.
#include <cstdint>
#include <string>
#include <vector>

#include "core/convert_module.h"
#include "report/module_analysis.h"

// For a source that is not a MOD file: the tag at byte 1080 and the kind of module it
// names, or that the file is too short to hold a tag at all.
std::string foundInsteadOfTag(const ModuleCheck& check, std::int64_t length);

// One line per kind of trouble with the file, then one that counts what the game plays
// differently, by kind, as kvinfo --mod does; none for a clean module. `sourceWord` is the
// source as a shell command line takes it, for the hint to run kvinfo on it.
std::vector<std::string> conversionNoteLines(const ModuleAnalysis& analysis, const std::string& sourceWord);
