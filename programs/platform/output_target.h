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
#include <string_view>

#include "core/file_format.h"

// What the new file holds, so that a file of another of the project's formats is never
// lost to it.
enum class OutputFormat { Kv, Wav };

struct OutputTarget {
    std::string path;          // where the new file goes: a symbolic link's end point
    bool exists = false;       // a regular file is there
    bool writeProtected = false;  // FileStatus::writeProtected of that file
    std::int64_t size = 0;
};

// Throws PlatformError naming `name` for a target that may not be replaced.
OutputTarget checkOutputTarget(const std::string& path, const std::string& name, OutputFormat format);

class Console;

// How the overwrite question is put in a batch, where several may be asked: a line naming
// the file before it (`nameLineShown` tells whether it was written), and the name that
// input ending at it is said of (standard input when empty).
struct TargetQuestion {
    std::string nameLine;
    std::string endedName;
    mutable bool nameLineShown = false;
};

// What a writer lets the user say about an existing file: `force` replaces it without a
// word (the user's protection too, which the new file keeps); otherwise a write-protected
// file is refused before anything is asked, and a non-empty one is replaced only after
// "overwrite(Y/N)?" is answered Y, or refused where the writer may not ask (`mayAsk`
// false: kvplay under --quiet or without a terminal to ask on).
struct ReplaceRule {
    bool force = false;
    bool mayAsk = true;
};

// True when the new file may take the target's place (it is absent or empty, or the user
// agreed), false when the user declined; throws PlatformError naming `name` when the rule
// refuses it or the input ends before an answer.
bool mayReplace(Console& console, const OutputTarget& target, const std::string& name, ReplaceRule rule,
                const TargetQuestion& question = {});

enum class OverwriteAnswer { Yes, No, Redo };

// The answer line to "overwrite(Y/N)?": a quoted item or the text up to a comma, blanks
// around it dropped; more than one item asks again.
OverwriteAnswer parseOverwriteAnswer(std::string_view line);

// The reasons, for callers that say more around them.
inline constexpr const char* MODULE_NOT_REPLACED_BY_KV = "is a MOD module, not replaced by KV data";
inline constexpr const char* MODULE_NOT_REPLACED_BY_WAV = "is a MOD module, not replaced by a WAV file";
inline constexpr const char* KV_NOT_REPLACED_BY_WAV = "is a KV file, not replaced by a WAV file";
inline constexpr const char* IS_STANDARD_OUTPUT = "is standard output";
inline constexpr const char* IS_STANDARD_OUTPUT_FOR_WAV = "is standard output; use -o - to write there";
inline constexpr const char* IS_STANDARD_ERROR = "is standard error";
inline constexpr const char* WRITE_PROTECTED = "is write-protected; --force replaces it";
inline constexpr const char* EXISTS_NOT_ASKED = "exists; --force replaces it";
inline constexpr const char* INPUT_ENDED = "input ended before an answer";
inline constexpr const char* DANGLING_LINK = "a symbolic link to a file that does not exist";
