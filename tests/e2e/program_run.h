#pragma once
// The built kavrin as a user runs it, in a folder of its own (the shared runner of
// tests/support), and the program's own texts and input that several tests expect.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

// The program's own texts that several tests expect.
extern const std::string BANNER;
extern const std::string QUESTION;
extern const std::string NOT_A_MOD_LINE;
extern const std::string USAGE;

// A module the program converts: tag "M.K.", one empty pattern, no sample data.
std::vector<std::uint8_t> smallModule();

// The kavrin binary with these arguments, standard input from `input` (then its end),
// standard output and error on pipes.
RunResult runKavrin(const std::string& folder, const std::vector<std::string>& args,
                    const std::string& input = "", Streams streams = {});

// The kavrin binary on a pseudo-terminal that is its standard input, output and error.
// The terminal passes output through untranslated, so `out` holds exactly the bytes the
// program wrote (plus the echo of typed input). When `answer` is given it is typed once
// `prompt` has appeared in the output.
RunResult runKavrinOnTerminal(const std::string& folder, const std::vector<std::string>& args,
                              const std::string& prompt = "", const std::string& answer = "");
