/*
 * Starts child programs on pipes or on a pseudo-terminal, feeds them input and collects their
 * output and exit status. The one-shot runners fork, read until the output ends and only then wait
 * for the child, because a child blocked on a full output pipe would never exit. RunningProgram
 * spreads the same sequence over several calls: the constructor starts the child, readSome gathers
 * output into result_, and finish closes the input, drains and reaps. Setup failures in the parent
 * throw, while a child that cannot start its program reports it through its exit status.
 */
#include "tests/support/program_run.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Follows the shell's convention for signals: a child ended by SIGKILL (9) gives 128 + 9 = 137,
// the same as a program that exits with 137 itself.
int exitStatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

int waitFor(pid_t pid) {
    int waitStatus = 0;
    // A signal handled by the test can interrupt the wait before the child is reaped, so EINTR
    // means trying again.
    while (::waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR) fail("waitpid");
    }
    return exitStatusOf(waitStatus);
}

// The pointers reach into the strings of `words`, which must stay alive and unchanged until exec.
// The closing null pointer is how exec finds the end of the list.
std::vector<char*> argvOf(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Takes descriptors 0 to 2 of the test itself when they are closed (a test run without
// standard input), so that no pipe or terminal of a child lands on them.
void occupyStandardDescriptors() {
    // open returns the lowest free descriptor, so going upwards from 0 fills each gap with exactly
    // the number being checked.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDWR) < 0) fail("/dev/null");
    }
}

// The child starts as a program started from a shell would: SIGPIPE, which the test
// ignores for itself, is back to its default.
void defaultSignalsInChild() {
    struct sigaction action {};
    // An ignored signal stays ignored across exec, so this has to happen in the child between fork
    // and exec.
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &action, nullptr);
}

// Appends what is readable on fd; false once it has ended.
bool drain(int fd, std::string& into) {
    // One read per call, which blocks when nothing is there: runOnPipes and readSome poll first,
    // runOnTerminal relies on the blocking.
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // Nothing was read, but the stream has not ended either; true makes the caller come back.
    if (n < 0 && errno == EINTR) return true;
    return false;  // end of file, or EIO once the terminal's last user has gone
}

// Both outputs are drained in one poll loop: reading one to its end first would hang once the
// child filled the pipe of the other.
RunResult runOnPipes(const std::string& folder, std::vector<std::string> words,
                     const std::string& input, bool searchPath, Streams streams = {}) {
    std::signal(SIGPIPE, SIG_IGN);  // a program that stops before reading all its input
    occupyStandardDescriptors();
    int in[2], out[2], err[2];
    // Without O_CLOEXEC the program would inherit the writing end of its own input and never see
    // that input end. The copies dup2 makes do not carry the flag, so descriptors 0 to 2 survive
    // exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    std::vector<char*> argv = argvOf(words);
    bool outOpen = true, errOpen = true;
    if (streams.out == Stream::ReaderGone) {
        ::close(out[0]);  // before the fork, so that no reader exists at any time
        outOpen = false;
    }
    pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        defaultSignalsInChild();
        // 126 means the folder could not be entered, 127 that exec failed. _exit keeps the child
        // from running the test's exit handlers or flushing its copied stream buffers.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // Closed only after dup2, so the program starts without the descriptor; the original pipe
        // end goes away at exec.
        if (streams.in == Stream::Closed) ::close(STDIN_FILENO);
        if (streams.out == Stream::Closed) ::close(STDOUT_FILENO);
        if (streams.err == Stream::Closed) ::close(STDERR_FILENO);
        if (searchPath) {
            ::execvp(argv[0], argv.data());
        } else {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);

    // With the parent's copies of the child's ends closed, reading can reach end of file once the
    // child's side lets go.
    RunResult result;
    std::size_t written = 0;
    int inFd = in[1];
    // Nothing to write, so the program must see the end of its input at once.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    // Ends with the outputs, not with the input: a program may finish without reading everything
    // it was given.
    while (outOpen || errOpen) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        // poll skips a negative descriptor and leaves its revents at 0.
        if (!outOpen) fds[0].fd = -1;
        if (!errOpen) fds[1].fd = -1;
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        // Any event counts, not just POLLIN: a hang-up may come alone, and drain then reads the
        // end of file.
        if (fds[0].revents != 0) outOpen = drain(out[0], result.out);
        if (fds[1].revents != 0) errOpen = drain(err[0], result.err);
        if (inFd >= 0 && fds[2].revents != 0) {
            // The program may stop before it has read everything: a broken pipe is no error.
            ssize_t n = (fds[2].revents & POLLOUT) ? ::write(inFd, input.data() + written, input.size() - written) : -1;
            if (n > 0) written += static_cast<std::size_t>(n);
            // Closing the pipe is what tells the program that its input is complete.
            if (n < 0 || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) ::close(inFd);
    // With ReaderGone this was closed before the fork, and its number may since belong to another
    // descriptor.
    if (streams.out != Stream::ReaderGone) ::close(out[0]);
    ::close(err[0]);
    result.status = waitFor(pid);
    return result;
}

}  // namespace

// `program` is not looked up on PATH; a relative path is taken from `folder`, because the child
// changes there before exec.
RunResult runProgram(const std::string& folder, const std::string& program,
                     const std::vector<std::string>& args, const std::string& input, Streams streams) {
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    return runOnPipes(folder, std::move(words), input, false, streams);
}

RunResult runCommand(const std::string& folder, const std::vector<std::string>& argv,
                     const std::string& input) {
    return runOnPipes(folder, argv, input, true);
}

// Standard output and error share the one terminal, so `err` stays empty. An empty `prompt`
// matches as soon as the first output arrives.
RunResult runOnTerminal(const std::string& folder, const std::string& program,
                        const std::vector<std::string>& args, const std::string& prompt,
                        const std::string& answer) {
    occupyStandardDescriptors();
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = argvOf(words);

    termios mode{};
    mode.c_iflag = ICRNL;
    mode.c_oflag = 0;  // no output translation: the bytes arrive as the program wrote them
    mode.c_cflag = CS8 | CREAD | CLOCAL;
    // ICANON hands input over line by line, so `answer` needs its own line end. With ISIG, a typed
    // byte 3 interrupts the program.
    mode.c_lflag = ICANON | ECHO | ECHOE | ECHOK | ISIG;
    mode.c_cc[VEOF] = 4;
    mode.c_cc[VERASE] = 127;
    mode.c_cc[VINTR] = 3;
    mode.c_cc[VMIN] = 1;
    ::cfsetspeed(&mode, B38400);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;

    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, &mode, &size);
    if (pid < 0) fail("forkpty");
    if (pid == 0) {
        defaultSignalsInChild();
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    RunResult result;
    bool answered = answer.empty();
    while (drain(master, result.out)) {
        // Searches all output so far, so a prompt split over two reads is still found.
        if (!answered && result.out.find(prompt) != std::string::npos) {
            if (::write(master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) fail("write");
            answered = true;
        }
    }
    ::close(master);
    result.status = waitFor(pid);
    return result;
}

RunningProgram::RunningProgram(const std::string& folder, std::vector<std::string> argv) {
    std::signal(SIGPIPE, SIG_IGN);
    occupyStandardDescriptors();
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    std::vector<char*> args = argvOf(argv);
    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        defaultSignalsInChild();
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
}

// finish() resets pid_ to -1, so a program already reaped is not signalled again under a number
// that may have been reused.
RunningProgram::~RunningProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        finish();
    }
}

// True means that something was read, a stream ended or poll was interrupted; false means a
// timeout, a poll error or both streams closed.
bool RunningProgram::readSome(int timeoutMs) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (out_ < 0) fds[0].fd = -1;
    if (err_ < 0) fds[1].fd = -1;
    if (out_ < 0 && err_ < 0) return false;
    int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return false;
    if (fds[0].revents != 0 && !drain(out_, result_.out)) {
        ::close(out_);
        out_ = -1;
    }
    if (fds[1].revents != 0 && !drain(err_, result_.err)) {
        ::close(err_);
        err_ = -1;
    }
    return true;
}

// Text that arrived before the call counts too. The time is spent in steps of at most 20 ms, so a
// `timeoutMs` of 50 allows three.
bool RunningProgram::waitForOutput(const std::string& text, int timeoutMs) {
    constexpr int STEP_MS = 20;
    for (int waited = 0; result_.out.find(text) == std::string::npos; waited += STEP_MS) {
        if (waited >= timeoutMs || (out_ < 0 && err_ < 0)) return false;
        readSome(STEP_MS);
    }
    return true;
}

// Adds no line end, and does nothing once finish() has closed the input.
void RunningProgram::type(const std::string& input) {
    if (in_ >= 0 && ::write(in_, input.data(), input.size()) != static_cast<ssize_t>(input.size())) fail("write");
}

// The input is closed first, since a program reading to its end would otherwise never stop. A
// second call returns the same result without waiting.
RunResult RunningProgram::finish() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    while (out_ >= 0 || err_ >= 0) readSome(-1);
    if (pid_ > 0) result_.status = waitFor(pid_);
    pid_ = -1;
    return result_;
}
