#include "platform/output_target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <unistd.h>
#include <vector>

#include "kvformat/kv_format.h"
#include "modin/mod_header.h"
#include "modin/mod_reader.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/platform_error.h"

namespace {

// The program's own standard output or error as the target: renaming the new file over it
// would lose what the shell is collecting there (`{ ...; kvplay x.mod -o /dev/stdout; }
// >> log.txt`), and the program's own later lines would go to the unlinked file.
const char* standardStreamAt(const FileStatus& status, OutputFormat format) {
    struct Stream {
        int fd;
        const char* kvReason;
        const char* wavReason;
    };
    constexpr Stream STREAMS[] = {
        {STDOUT_FILENO, IS_STANDARD_OUTPUT, IS_STANDARD_OUTPUT_FOR_WAV},
        {STDERR_FILENO, IS_STANDARD_ERROR, IS_STANDARD_ERROR},
    };
    for (const Stream& stream : STREAMS) {
        if (descriptorStatus(stream.fd).sameFileAs(status)) {
            return format == OutputFormat::Kv ? stream.kvReason : stream.wavReason;
        }
    }
    return nullptr;
}

}  // namespace

OutputTarget checkOutputTarget(const std::string& path, const std::string& name, OutputFormat format) {
    OutputTarget target;
    target.path = path;
    FileStatus status = statPath(path, name);
    if (!status.exists) {
        if (isSymbolicLink(path)) throw PlatformError(name, DANGLING_LINK);
        return target;
    }
    if (status.isDirectory) throw PlatformError(name, EISDIR);
    if (!status.isRegular) throw PlatformError(name, NOT_REGULAR_FILE);
    if (const char* stream = standardStreamAt(status, format)) throw PlatformError(name, stream);
    if (isSymbolicLink(path)) target.path = linkEnd(path, name);
    std::vector<std::uint8_t> start = readFileStart(target.path, name, FORMAT_PROBE_SIZE);
    FileFormat found = formatOfFileStart(start.data(), start.size());
    if (found == FileFormat::Module) {
        throw PlatformError(name, format == OutputFormat::Kv ? MODULE_NOT_REPLACED_BY_KV : MODULE_NOT_REPLACED_BY_WAV);
    }
    if (found == FileFormat::Kv && format != OutputFormat::Kv) throw PlatformError(name, KV_NOT_REPLACED_BY_WAV);
    target.exists = true;
    target.writeProtected = status.writeProtected;
    target.size = status.size;
    return target;
}

namespace {

constexpr const char* OVERWRITE_QUESTION = "File already exists, do you wish to overwrite(Y/N)?";
constexpr const char* REDO_FROM_START = "Redo from start";

constexpr char QUOTE = '"';
constexpr char COMMA = ',';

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

// The order of the rule: nothing there; the user's own protection, said before any
// question, since a Y could not lift it; an empty file, which holds nothing to lose; then
// --force, or the question where it may be put.
bool mayReplace(Console& console, const OutputTarget& target, const std::string& name, ReplaceRule rule,
                const TargetQuestion& question) {
    if (!target.exists) return true;
    if (target.writeProtected && !rule.force) throw PlatformError(name, WRITE_PROTECTED);
    if (target.size == 0 || rule.force) return true;
    if (!rule.mayAsk) throw PlatformError(name, EXISTS_NOT_ASKED);
    return askOverwrite(console, question);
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
