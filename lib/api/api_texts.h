#pragma once
// The words the public API gives with its results, from the report's model
// (report/mod_report.h): why a file is not a module, and the notes of a conversion.
#include <cstdint>
#include <string>
#include <vector>

#include <kavrin/kavrin.h>

#include "core/convert_module.h"
#include "report/module_analysis.h"
#include "report/module_messages.h"

// What the file lacks, then every kind of change the game plays differently, counted as
// kvinfo --mod and kavrin's note line count them.
std::vector<kavrin::Note> notesOf(const ModuleAnalysis& analysis);
