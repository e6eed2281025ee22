#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform_error.h"

namespace {

constexpr const char* CURSOR_UP_TO_LINE_START = "\x1b[A\r";
constexpr std::size_t INPUT_CHUNK = 4096;
constexpr const char* LINE_WITHOUT_END = "the answer line runs on without an end";

bool isClosed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void guardStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (!isClosed(fd)) continue;
        int mode = (fd == STDOUT_FILENO) ? O_RDONLY : O_RDWR;
        int opened = ::open("/dev/null", mode);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

Console::Console()
    : outputIsTerminal_(::isatty(STDOUT_FILENO) == 1), inputIsTerminal_(::isatty(STDIN_FILENO) == 1) {}

void Console::write(std::string_view text) {
    if (int error = writeAll(STDOUT_FILENO, text); error != 0) {
        throw PlatformError(STANDARD_OUTPUT_NAME, error);
    }
}

void useUtf8Arguments(int&, char**&) {}

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

// The line end leaves the line's row above the cursor: on the last row it scrolls the
// text up by one, elsewhere it only moves down. Every drawing then goes up one row.
void Console::placeLine() { write("\n"); }

void Console::drawLine(std::string_view text) {
    std::string line = CURSOR_UP_TO_LINE_START;
    line.append(text).append("\n");
    write(line);
}

void Console::writeLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    write(line);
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
            return true;
        }
        pending_.clear();
        if (inputEnded_) return lineLength > 0;  // a last line without its line end still counts
        if (lineLength > MAX_LINE_READ) throw PlatformError(STANDARD_INPUT_NAME, LINE_WITHOUT_END);
        char chunk[INPUT_CHUNK];
        ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw PlatformError(STANDARD_INPUT_NAME, errno);
        }
        if (n == 0) inputEnded_ = true;
        pending_.assign(chunk, static_cast<std::size_t>(n));
    }
}

void endOfBrokenPipe() {
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);  // only if the signal could not end the program
}
