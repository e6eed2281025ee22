/*
 * Carries the console's reads, writes and terminal queries through POSIX calls. Console's output
 * passes through write() into writeAll(), whose errno write() turns into a PlatformError. Input
 * comes in chunks from readInput(), which readLine() splits into lines. placeLine() has to come
 * before the first drawLine(), as each drawing starts by going up a row.
 */
#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/platform_error.h"

namespace {

constexpr const char* CURSOR_UP_TO_LINE_START = "\x1b[A\r";
constexpr std::size_t INPUT_CHUNK = 4096;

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
        // open() gives the lowest free descriptor, and the loop goes upwards, so this normally
        // lands on fd itself; the copy below covers the case where it does not.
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

std::size_t terminalColumns(int fd) {
    winsize size{};
    if (::isatty(fd) != 1 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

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

std::string Console::readInput() {
    for (;;) {
        char chunk[INPUT_CHUNK];
        ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero bytes mean the end of input; the empty string tells readLine() so.
        if (n >= 0) return std::string(chunk, static_cast<std::size_t>(n));
        if (errno != EINTR) throw PlatformError(STANDARD_INPUT_NAME, errno);
    }
}

void Console::trimLineEnd(std::string&) {}

void endOfBrokenPipe() {
    // startProgram() set the signal to be ignored, and raise() would then do nothing. The default
    // action comes back first, then the signal is unblocked, as a blocked one would only stay
    // pending.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE);  // only if the signal could not end the program
}
