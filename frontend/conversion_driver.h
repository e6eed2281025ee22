#pragma once
// The program from start to stop: banner, file names, source and tag check, target check
// with the overwrite question, then one conversion.
#include <string>
#include <string_view>

// Returns the exit status: 0 for a finished conversion and for the program's own stops
// (usage text, "File not found.", not a MOD file, an overwrite declined), 1 for a failed
// file or console operation and for a refused module, reported on standard error.
int runConversion(const std::string& argumentText);

enum class OverwriteAnswer { Yes, No, Redo };

// The answer line to "overwrite(Y/N)?": a quoted item or the text up to a comma, blanks
// around it dropped; more than one item asks again.
OverwriteAnswer parseOverwriteAnswer(std::string_view line);
