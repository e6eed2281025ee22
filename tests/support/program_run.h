#pragma once
// Runs a program the way a user would, in a folder of its own, and hands back everything
// it wrote and how it ended. The program is any path the caller names; nothing here knows
// which program is being tested.
#include <string>
#include <sys/types.h>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

// How a standard stream reaches the program: a pipe to the test, no descriptor at all, or
// (standard output only) a pipe whose reading end is already closed.
enum class Stream { Pipe, Closed, ReaderGone };
struct Streams {
    Stream in = Stream::Pipe;
    Stream out = Stream::Pipe;
    Stream err = Stream::Pipe;
};

// The program at `program` with these arguments, `folder` its working directory, standard
// input from `input` (then its end), standard output and error on pipes.
RunResult runProgram(const std::string& folder, const std::string& program,
                     const std::vector<std::string>& args, const std::string& input = "",
                     Streams streams = {});

// Any program found on PATH (argv[0] is its name), likewise.
RunResult runCommand(const std::string& folder, const std::vector<std::string>& argv,
                     const std::string& input = "");

// The program on a pseudo-terminal of 80 by 25 that is its standard input, output and
// error. The terminal passes output through untranslated, so `out` holds exactly the bytes
// the program wrote (plus the echo of typed input). When `answer` is given it is typed once
// `prompt` has appeared in the output.
RunResult runOnTerminal(const std::string& folder, const std::string& program,
                        const std::vector<std::string>& args, const std::string& prompt = "",
                        const std::string& answer = "");

// A program started on pipes and left running, so that a test can act while it waits or
// works: change its folder, type an answer, send it a signal.
class RunningProgram {
public:
    // argv[0] is looked up on PATH when it holds no "/".
    RunningProgram(const std::string& folder, std::vector<std::string> argv);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Reads until standard output holds `text`; false when the program ended first or
    // `timeoutMs` passed.
    bool waitForOutput(const std::string& text, int timeoutMs);
    void type(const std::string& input);
    // Ends standard input, reads both streams to their end and waits for the program.
    RunResult finish();

private:
    bool readSome(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    RunResult result_;
};
