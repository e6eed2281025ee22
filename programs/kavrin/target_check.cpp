#include "kavrin/target_check.h"

#include <algorithm>
#include <cerrno>

#include "common/conversion_error.h"
#include "core/convert_module.h"
#include "platform/console.h"
#include "platform/output_target.h"
#include "platform/platform_error.h"

namespace {

constexpr const char* OVERWRITE_QUESTION = "File already exists, do you wish to overwrite(Y/N)?";
constexpr const char* REDO_FROM_START = "Redo from start";
constexpr const char* ALREADY_OPEN = "the file is already open as the source";

constexpr char QUOTE = '"';
constexpr char COMMA = ',';

enum class Existing { None, Empty, Full };

bool holdsModule(const std::string& path, const std::string& name) {
    std::vector<std::uint8_t> start = readFileStart(path, name, FORMAT_PROBE_SIZE);
    return formatOfFileStart(start.data(), start.size()) == FileFormat::Module;
}

// What lies at the target's name, and where the new file goes (through a symbolic link,
// beside the file it names). Whatever must never be replaced is refused here, before the
// question is asked.
Existing inspectTarget(const std::string& path, const std::string& name, std::string& writePath) {
    // A name ending in "/" is a folder's, whether or not the folder exists.
    if (baseName(path).empty()) throw PlatformError(name, EISDIR);
    OutputTarget target = checkOutputTarget(path, name, OutputFormat::Kv);
    writePath = target.path;
    if (!target.exists) return Existing::None;
    return target.size == 0 ? Existing::Empty : Existing::Full;
}

// Asks until the answer line holds one item; true for "Y". The question itself names no
// file, so a batch names it first; input that ends here is said of `endedName`.
bool askOverwrite(Console& console, const TargetQuestion& question) {
    if (!question.nameLine.empty()) {
        console.writeLine(question.nameLine);
        question.nameLineShown = true;
    }
    for (;;) {
        console.write(OVERWRITE_QUESTION);
        std::string line;
        bool answered = false;
        try {
            answered = console.readLine(line);
        } catch (const PlatformError&) {
            console.write("\n");  // the error goes on a line of its own, not behind the "?"
            throw;
        }
        if (!answered) {
            console.write("\n");
            throw PlatformError(question.endedName.empty() ? std::string(STANDARD_INPUT_NAME) : question.endedName,
                                INPUT_ENDED);
        }
        if (!console.answerEchoesLineEnd()) console.write("\n");
        OverwriteAnswer answer = parseOverwriteAnswer(line);
        if (answer != OverwriteAnswer::Redo) return answer == OverwriteAnswer::Yes;
        console.writeLine(REDO_FROM_START);
    }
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
    std::string path;
    Existing existing = inspectTarget(resolvePath(names.typedTarget), names.typedTarget, path);
    if (existing == Existing::Full) {
        if (!force && !askOverwrite(console, question)) return std::nullopt;
        // The question may have waited a long time: the name is looked at anew.
        confirmTarget(path, names.typedTarget, source);
    }
    return path;
}

void confirmTarget(const std::string& path, const std::string& name, const FileStatus& source) {
    // Renaming over the source's name would lose the module being converted.
    if (statPath(path, name).sameFileAs(source)) throw PlatformError(name, ALREADY_OPEN);
    std::string writePath;
    inspectTarget(path, name, writePath);
}

OverwriteAnswer parseOverwriteAnswer(std::string_view line) {
    std::size_t start = line.find_first_not_of(" \t");
    std::string_view rest = (start == std::string_view::npos) ? std::string_view() : line.substr(start);
    std::string_view answer;
    if (!rest.empty() && rest.front() == QUOTE) {
        rest.remove_prefix(1);
        std::size_t close = rest.find(QUOTE);
        answer = rest.substr(0, close);
        rest = (close == std::string_view::npos) ? std::string_view() : rest.substr(close + 1);
        if (rest.find_first_not_of(' ') != std::string_view::npos) return OverwriteAnswer::Redo;
    } else {
        std::size_t comma = rest.find(COMMA);
        if (comma != std::string_view::npos) return OverwriteAnswer::Redo;
        answer = rest.substr(0, rest.find_last_not_of(' ') + 1);
    }
    return (answer == "Y" || answer == "y") ? OverwriteAnswer::Yes : OverwriteAnswer::No;
}
