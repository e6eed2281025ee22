#pragma once
// The one file kvinfo looks at, read whole into memory: a KV file is at most a few
// megabytes, a MOD file the same, and every check wants random access.
#include <cstdint>
#include <string>
#include <vector>

// Throws PlatformError naming the file as given on the command line.
std::vector<std::uint8_t> readWholeFile(const std::string& path);
