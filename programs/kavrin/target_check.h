#pragma once
// The target of a conversion, looked at before anything is written: what may never be
// replaced (a folder, a device, a FIFO or socket, a module, the source itself), and the
// question before an existing file is. Every refusal throws PlatformError.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavrin/file_names.h"
#include "platform/files.h"
#include "platform/output_target.h"

class Console;

inline constexpr const char* MODULE_TARGET = MODULE_NOT_REPLACED_BY_KV;
inline constexpr const char* MODULE_WORDS_TARGET = "names MOD modules, not one target";
inline constexpr const char* INPUT_ENDED = "input ended before an answer";

// How the overwrite question is put in a batch, where several may be asked: a line naming
// the file before it (`nameLineShown` tells whether it was written), and the name that
// input ending at it is said of (standard input when empty).
struct TargetQuestion {
    std::string nameLine;
    std::string endedName;
    mutable bool nameLineShown = false;
};

// The path to write the target to, or no value when the user declined. `force` takes the
// place of a "Y" answer. `targetWords` are the words the target was joined from: when
// they are several and one of them names a module, the shell has most likely expanded
// "kavrin *.mod", and the target is refused.
std::optional<std::string> prepareTarget(Console& console, const FileNames& names, const FileStatus& source,
                                         bool force, const std::vector<std::string>& targetWords,
                                         const TargetQuestion& question = {});

// Looks at the target's name again right before it is replaced: the folder may have
// changed while the question waited or the conversion ran.
void confirmTarget(const std::string& path, const std::string& name, const FileStatus& source);

enum class OverwriteAnswer { Yes, No, Redo };

// The answer line to "overwrite(Y/N)?": a quoted item or the text up to a comma, blanks
// around it dropped; more than one item asks again.
OverwriteAnswer parseOverwriteAnswer(std::string_view line);
