#pragma once
// Where a program may put a file it makes: one rule for kavrin's KV files, kvplay's WAV
// files and any writer to come, looked at before anything is opened for writing.
//
// Never replaced: a folder; a device, FIFO or socket, named directly or through a
// symbolic link (writing would feed the device or wait on the FIFO, and a rename would
// put a regular file in the node's place); a symbolic link to nothing (the new file would
// land wherever the link points); the file the program's standard output or error goes
// to, by any name (the shell's redirection would lose it); a file that holds a MOD module; and, for any file that
// is not a KV file itself, a KV file. A symbolic link to a regular file is followed: the
// new file is written beside the file it names and takes that file's place, the link
// stays. The caller stages the new file at `path` and renames it there only when it is
// complete, checking the name again right before.
#include <cstdint>
#include <string>

#include "core/file_format.h"

// What the new file holds, so that a file of another of the project's formats is never
// lost to it.
enum class OutputFormat { Kv, Wav };

struct OutputTarget {
    std::string path;          // where the new file goes: a symbolic link's end point
    bool exists = false;       // a regular file is there
    std::int64_t size = 0;
};

// Throws PlatformError naming `name` for a target that may not be replaced.
OutputTarget checkOutputTarget(const std::string& path, const std::string& name, OutputFormat format);

// The reasons, for callers that say more around them.
inline constexpr const char* MODULE_NOT_REPLACED_BY_KV = "is a MOD module, not replaced by KV data";
inline constexpr const char* MODULE_NOT_REPLACED_BY_WAV = "is a MOD module, not replaced by a WAV file";
inline constexpr const char* KV_NOT_REPLACED_BY_WAV = "is a KV file, not replaced by a WAV file";
inline constexpr const char* IS_STANDARD_OUTPUT = "is standard output";
inline constexpr const char* IS_STANDARD_OUTPUT_FOR_WAV = "is standard output; use -o - to write there";
inline constexpr const char* IS_STANDARD_ERROR = "is standard error";
inline constexpr const char* DANGLING_LINK = "a symbolic link to a file that does not exist";
