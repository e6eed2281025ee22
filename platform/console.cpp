/*
 * Talks to the standard streams directly through their descriptors, with output unbuffered. Input
 * arrives in chunks, and whatever follows a line end is kept for the next call. Failures on
 * standard input and output are thrown as PlatformError; those on standard error are dropped.
 * Closed standard descriptors must be filled before other files are opened, or one of those could
 * land on 0, 1 or 2.
 */
#include "platform/console.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/platform_error.h"

namespace {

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
        // A write may take only part of the text, so the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void guardStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (!isClosed(fd)) continue;
        // Read-only on purpose for standard output: writes to it still fail with EBADF instead of
        // vanishing into /dev/null.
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

void Console::writeLine(std::string_view text) {
    std::string line(text);
    line += '\n';
    write(line);
}

bool Console::readLine(std::string& line) {
    for (;;) {
        // Buffered lines go out before more is read: "a\nb" gives "a", then "b" at the end of
        // input, then false.
        if (std::size_t end = pending_.find('\n'); end != std::string::npos) {
            line.assign(pending_, 0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        if (inputEnded_) {
            if (pending_.empty()) return false;
            line = std::move(pending_);  // a last line without its line end still counts
            pending_.clear();
            return true;
        }
        char chunk[INPUT_CHUNK];
        ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw PlatformError(STANDARD_INPUT_NAME, errno);
        }
        if (n == 0) inputEnded_ = true;
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

void reportError(std::string_view name, std::string_view reason) {
    std::string message = "kavrin: ";
    message.append(name).append(": ").append(reason).append("\n");
    writeAll(STDERR_FILENO, message);  // nowhere left to report a failure of this one
}
