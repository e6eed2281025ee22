#pragma once
// The target of a conversion, looked at before anything is written: what may never be
// replaced (a folder, a device, a FIFO or socket, a module, the source itself), and the
// output policy's question before an existing file is. Every refusal throws PlatformError.
#include <optional>
#include <string>
#include <vector>

#include "converter/file_names.h"
#include "platform/files.h"
#include "platform/output_target.h"

class Console;

inline constexpr const char* MODULE_TARGET = MODULE_NOT_REPLACED_BY_KV;
inline constexpr const char* MODULE_WORDS_TARGET = "names MOD modules, not one target";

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
