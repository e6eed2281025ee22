#pragma once
// The program from start to stop: banner, command line, then one conversion (or one per
// file with --each): source and tag check, target check with the overwrite question, the
// KV file written beside the target and put in its place only when complete.
#include <string>
#include <vector>

class Console;

// `words` are the arguments after the program's name. Returns the exit status: 0 for a
// finished conversion, a declined overwrite, the usage text, --help and --version; 1 for
// everything that stopped a conversion, reported on standard error.
int runConversion(const std::vector<std::string>& words);

// The four lines of the usage text.
void printUsage(Console& console);
