#include "kavrin/target_check.h"

#include <algorithm>
#include <cerrno>

#include "common/conversion_error.h"
#include "core/convert_module.h"
#include "platform/console.h"
#include "platform/fd_streams.h"
#include "platform/platform_error.h"

namespace {

constexpr const char* OVERWRITE_QUESTION = "File already exists, do you wish to overwrite(Y/N)?";
constexpr const char* REDO_FROM_START = "Redo from start";
constexpr const char* ALREADY_OPEN = "the file is already open as the source";
constexpr const char* INPUT_ENDED = "input ended before an answer";
constexpr const char* DANGLING_LINK = "a symbolic link to a file that does not exist";

constexpr char QUOTE = '"';
constexpr char COMMA = ',';

enum class Existing { None, Empty, Full };

// True when the file's own bytes say it is a module of any known kind. A file that begins
// with the whole KV file header is a KV file, whatever its byte 1080 happens to hold: a
// module's first bytes are its title, text that never holds the bytes 10 07 00.
bool holdsModule(const std::string& path, const std::string& name) {
    constexpr std::array<std::uint8_t, KV_HEADER_SIZE> KV_FILE_START = {
        KV_MAGIC[0], KV_MAGIC[1], KV_MAGIC[2], KV_MAGIC[3], KV_FORMAT_BYTE, KV_HEADER_SIZE & 0xFF, KV_HEADER_SIZE >> 8};
    FileHandle file = openRegularFile(path, name);
    FdStream stream{file.fd()};
    ModSource source = ModSource::fromReader(readerOf(stream), file.status().size);
    try {
        std::array<std::uint8_t, KV_HEADER_SIZE> start{};
        source.read(start.data(), start.size());
        if (start == KV_FILE_START) return false;
        ModTag tag = readModTag(source);
        return isAcceptedTag(tag) || !otherModuleKind(tag).empty();
    } catch (const ConversionError& error) {
        throw PlatformError(name, error.what());
    }
}

// What lies at the target's name. Whatever must never be replaced is refused here, before
// the question is asked.
Existing inspectTarget(const std::string& path, const std::string& name) {
    // A name ending in "/" is a folder's, whether or not the folder exists.
    if (baseName(path).empty()) throw PlatformError(name, EISDIR);
    FileStatus target = statPath(path, name);
    if (!target.exists) {
        // A new file is never made through a link: it would land wherever the link points.
        if (isSymbolicLink(path)) throw PlatformError(name, DANGLING_LINK);
        return Existing::None;
    }
    if (target.isDirectory) throw PlatformError(name, EISDIR);
    // A device or a FIFO would be written into or waited on, never replaced.
    if (!target.isRegular) throw PlatformError(name, NOT_REGULAR_FILE);
    if (holdsModule(path, name)) throw PlatformError(name, MODULE_TARGET);
    return target.size == 0 ? Existing::Empty : Existing::Full;
}

// Asks until the answer line holds one item; true for "Y".
bool askOverwrite(Console& console) {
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
            throw PlatformError(STANDARD_INPUT_NAME, INPUT_ENDED);
        }
        if (!console.answerEchoesLineEnd()) console.write("\n");
        OverwriteAnswer answer = parseOverwriteAnswer(line);
        if (answer != OverwriteAnswer::Redo) return answer == OverwriteAnswer::Yes;
        console.writeLine(REDO_FROM_START);
    }
}

}  // namespace

std::optional<std::string> prepareTarget(Console& console, const FileNames& names, const FileStatus& source,
                                         bool force, const std::vector<std::string>& targetWords) {
    if (targetWords.size() > 1) {
        for (const std::string& word : targetWords) {
            std::string wordPath = resolvePath(word);
            FileStatus status = statPath(wordPath, word);
            if (status.isRegular && holdsModule(wordPath, word)) throw PlatformError(names.target, MODULE_WORDS_TARGET);
        }
    }
    std::string path = resolvePath(names.typedTarget);
    Existing existing = inspectTarget(path, names.target);
    if (existing == Existing::Full) {
        if (!force && !askOverwrite(console)) return std::nullopt;
        // The question may have waited a long time: the name is looked at anew.
        confirmTarget(path, names.target, source);
    }
    return path;
}

void confirmTarget(const std::string& path, const std::string& name, const FileStatus& source) {
    // Renaming over the source's name would lose the module being converted.
    if (statPath(path, name).sameFileAs(source)) throw PlatformError(name, ALREADY_OPEN);
    inspectTarget(path, name);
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
