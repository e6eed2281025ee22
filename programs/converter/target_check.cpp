#include "converter/target_check.h"

#include <algorithm>
#include <cerrno>

#include "common/conversion_error.h"
#include "core/convert_module.h"
#include "platform/console.h"
#include "platform/output_target.h"
#include "platform/platform_error.h"

namespace {

constexpr const char* ALREADY_OPEN = "the file is already open as the source";

bool holdsModule(const std::string& path, const std::string& name) {
    std::vector<std::uint8_t> start = readFileStart(path, name, FORMAT_PROBE_SIZE);
    return formatOfFileStart(start.data(), start.size()) == FileFormat::Module;
}

// What lies at the target's name, and where the new file goes (through a symbolic link,
// beside the file it names). Whatever must never be replaced is refused here, before the
// question is asked.
OutputTarget inspectTarget(const std::string& path, const std::string& name) {
    // A name ending in a folder separator is a folder's, whether or not the folder exists.
    if (baseName(path).empty()) throw PlatformError(name, EISDIR);
    return checkOutputTarget(path, name, OutputFormat::Kv);
}

}  // namespace

std::optional<std::string> prepareTarget(Console& console, const FileNames& names, const FileStatus& source,
                                         bool force, const std::vector<std::string>& targetWords,
                                         const TargetQuestion& question) {
    // A target typed without an extension that names a device, FIFO or socket (`kavrin
    // tune /dev/null`) means that file: ".kv" put on its name would make a new file beside
    // it, in /dev say, where nobody asked for one.
    std::string typed;
    for (const std::string& word : targetWords) typed += (typed.empty() ? "" : " ") + word;
    if (!typed.empty() && typed != names.typedTarget) {
        FileStatus status = statPath(resolvePath(typed), typed);
        if (status.exists && !status.isRegular && !status.isDirectory) throw PlatformError(typed, NOT_REGULAR_FILE);
    }
    if (targetWords.size() > 1) {
        for (const std::string& word : targetWords) {
            std::string wordPath = resolvePath(word);
            FileStatus status = statPath(wordPath, word);
            if (status.isRegular && holdsModule(wordPath, word)) throw PlatformError(names.typedTarget, MODULE_WORDS_TARGET);
        }
    }
    OutputTarget target = inspectTarget(resolvePath(names.typedTarget), names.typedTarget);
    if (!mayReplace(console, target, names.typedTarget, ReplaceRule{force, true}, question)) return std::nullopt;
    // The question may have waited a long time: the name is looked at anew.
    if (target.exists && target.size > 0) confirmTarget(target.path, names.typedTarget, source);
    return target.path;
}

void confirmTarget(const std::string& path, const std::string& name, const FileStatus& source) {
    // Renaming over the source's name would lose the module being converted.
    if (statPath(path, name).sameFileAs(source)) throw PlatformError(name, ALREADY_OPEN);
    inspectTarget(path, name);
}
