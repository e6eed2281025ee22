// What the console does alike on every system: the program's messages on standard error
// and the reading of answer lines; the console files supply only the reads and writes.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform_error.h"
#include "platform/shown_name.h"

namespace {

const char* program = "kavrin";
constexpr const char* LINE_WITHOUT_END = "the answer line runs on without an end";
constexpr char WRAP_INDENT[] = "  ";
// Narrower than this a terminal is not worth fitting: words would stand a line each.
constexpr std::size_t MIN_WRAP_COLUMNS = 20;

// The columns a UTF-8 text takes, one for each character (the bytes that start one).
std::size_t columnsOf(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The words a message may be broken between: at blanks, but none in its first
// `unbroken` bytes (the program's name and the file's) and none inside a name a shell
// quotes ('a long name.mod': from a quote after a blank to a quote before one), so that
// a name is still the name on disk and a command can be copied whole.
std::vector<std::string_view> wordsOf(std::string_view text, std::size_t unbroken) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'' && !quoted && (i == 0 || text[i - 1] == ' ')) {
            quoted = true;
        } else if (c == '\'' && quoted && (i + 1 == text.size() || text[i + 1] == ' ')) {
            quoted = false;
        } else if (c == ' ' && !quoted && i + 1 >= unbroken) {
            words.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    words.push_back(text.substr(start));
    return words;
}

}  // namespace

void reportText(std::string_view line) {
    std::string text(line);
    text += '\n';
    writeAll(STANDARD_ERROR, text);  // nowhere left to report a failure of this one
}

void startProgram(const char* name, int& argc, char**& argv) {
    program = name;
#ifdef SIGPIPE  // none on Windows, where a closed pipe is a failed write anyway
    std::signal(SIGPIPE, SIG_IGN);
#endif
    useUtf8Arguments(argc, argv);
    guardStandardStreams();
}

const char* programName() { return program; }

int fail(std::string_view name, std::string_view reason) {
    reportError(name, reason);
    return EXIT_FAILED;
}

void writeOut(std::string_view text) {
    if (int error = writeAll(STANDARD_OUTPUT, text); error != 0) {
        throw PlatformError(STANDARD_OUTPUT_NAME, error);
    }
}

void reportError(std::string_view name, std::string_view reason) {
    std::string message = std::string(program) + ": ";
    if (!name.empty()) message.append(shownName(name)).append(": ");
    std::size_t prefix = message.size();
    message.append(reason);
    std::size_t columns = terminalColumns(STANDARD_ERROR);
    if (columns >= MIN_WRAP_COLUMNS) {
        // One column short of the width: a console that moves on at a full row would
        // show the line end as an empty line.
        message = wrappedLines(message, columns - 1, prefix);
    } else {
        message += '\n';
    }
    writeAll(STANDARD_ERROR, message);  // nowhere left to report a failure of this one
}

std::string wrappedLines(std::string_view text, std::size_t columns, std::size_t unbroken) {
    std::string lines;
    std::size_t used = 0;  // columns of the line being filled
    for (std::string_view word : wordsOf(text, unbroken)) {
        std::size_t width = columnsOf(word);
        if (used > 0 && used + 1 + width > columns) {
            lines += "\n";
            lines += WRAP_INDENT;
            used = sizeof WRAP_INDENT - 1;
        } else if (used > 0) {
            lines += ' ';
            ++used;
        }
        lines += word;
        used += width;
    }
    return lines + "\n";
}

bool isBrokenPipe(const PlatformError& error) {
    return error.name() == STANDARD_OUTPUT_NAME && error.errorNumber() == EPIPE;
}

bool Console::readLine(std::string& line) {
    line.clear();
    std::size_t lineLength = 0;  // bytes of the line seen so far, kept or dropped
    for (;;) {
        std::size_t end = pending_.find('\n');
        std::size_t take = (end == std::string::npos) ? pending_.size() : end;
        if (line.size() < MAX_ANSWER_LENGTH) line.append(pending_, 0, std::min(take, MAX_ANSWER_LENGTH - line.size()));
        lineLength += take;
        if (end != std::string::npos) {
            pending_.erase(0, end + 1);
            trimLineEnd(line);
            return true;
        }
        pending_.clear();
        if (inputEnded_) {
            trimLineEnd(line);
            return lineLength > 0;  // a last line without its line end still counts
        }
        if (lineLength > MAX_LINE_READ) throw PlatformError(STANDARD_INPUT_NAME, LINE_WITHOUT_END);
        pending_ = readInput();
        if (pending_.empty()) inputEnded_ = true;
    }
}
