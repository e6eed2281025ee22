#pragma once
// kvinfo and kavrin as a user runs them, in a fresh temporary folder (the shared runner
// of tests/support), with standard output and error captured on pipes (never a terminal,
// so the output is plain text).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

// The kvinfo binary with `arguments`, the folder as its working directory.
RunResult runKvinfo(const TempFolder& folder, const std::vector<std::string>& arguments);

// A module converted by kavrin itself, as a user would make it.
std::vector<std::uint8_t> convertWithKavrin(const TempFolder& folder,
                                            const std::vector<std::uint8_t>& module);
