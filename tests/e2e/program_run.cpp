/*
 * Fixes the texts the end-to-end tests compare byte for byte, and hands the binary at
 * KAVRIN_BINARY to the shared pipe and terminal runners.
 */
#include "tests/e2e/program_run.h"

#include "modbuild/mod_builder.h"

const std::string BANNER = "MOD to KV converter\nWritten by Orvin Kastell and Jarl Emmerick\n\n";
// No line end here: on a pipe the program adds one after the answer, on a terminal the typed Enter
// does.
const std::string QUESTION = "File already exists, do you wish to overwrite(Y/N)?";
const std::string NOT_A_MOD_LINE = "File not a reconizeable MOD file\n";
const std::string USAGE =
    "Correct syntax: \n"
    "KAVRIN sourcename<.ext> <targetname.ext>\n"
    "If no target name is entered, KV extension is put on source name, if no\n"
    "extension is on the source name, it assumes an extension of MOD.\n";

std::vector<std::uint8_t> smallModule() {
    ModBuilder mod;
    // 1084 bytes before the patterns plus one of 1024 make the 2,108 bytes that the progress
    // tests' percentages rest on.
    mod.orders({0}).patterns(1);
    return mod.build();
}

RunResult runKavrin(const std::string& folder, const std::vector<std::string>& args,
                    const std::string& input, Streams streams) {
    return runProgram(folder, KAVRIN_BINARY, args, input, streams);
}

RunResult runKavrinOnTerminal(const std::string& folder, const std::vector<std::string>& args,
                              const std::string& prompt, const std::string& answer) {
    return runOnTerminal(folder, KAVRIN_BINARY, args, prompt, answer);
}
