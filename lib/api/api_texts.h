#pragma once
// The words the public API gives with its results: why a file is not a module, and one
// line for each kind of note a conversion has on a module.
#include <cstdint>
#include <string>
#include <vector>

#include <kavrin/kavrin.h>

#include "core/convert_module.h"
#include "report/module_analysis.h"

// "not a MOD module: the tag at byte 1080 is "6CHN", a 6-channel module"
std::string notAModuleReason(const ModuleCheck& check, std::int64_t length);

// What the file lacks, then every kind of change the game plays differently, counted as
// kvinfo --mod and kavrin's note line count them.
std::vector<kavrin::Note> notesOf(const ModuleAnalysis& analysis);

// The MOD effect number the API gives for a kind of unplayed effect: E6x and EEx, counted
// apart, are both the extended command 14, as kvinfo's JSON gives them.
int publicEffect(int kind);
