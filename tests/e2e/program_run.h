#pragma once
// Runs the built program (or any other command) the way a user would, in a folder of its
// own, and hands back everything it wrote and how it ended.
#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void write(const std::string& name, const std::string& text) const;
    void makeFolder(const std::string& name) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Every file and folder below this one, as relative paths in byte order.
    std::vector<std::string> listing() const;

private:
    std::string path_;
};

// The program's own texts that several tests expect.
extern const std::string BANNER;
extern const std::string QUESTION;
extern const std::string NOT_A_MOD_LINE;

// A module the program converts: tag "M.K.", one empty pattern, no sample data.
std::vector<std::uint8_t> smallModule();

// How a standard stream reaches the program: a pipe to the test, no descriptor at all, or
// (standard output only) a pipe whose reading end is already closed.
enum class Stream { Pipe, Closed, ReaderGone };
struct Streams {
    Stream in = Stream::Pipe;
    Stream out = Stream::Pipe;
    Stream err = Stream::Pipe;
};

// The kavrin binary with these arguments, standard input from `input` (then its end),
// standard output and error on pipes.
RunResult runKavrin(const std::string& folder, const std::vector<std::string>& args,
                    const std::string& input = "", Streams streams = {});

// Any program found on PATH, likewise.
RunResult runCommand(const std::string& folder, const std::vector<std::string>& argv,
                     const std::string& input = "");

// The kavrin binary on a pseudo-terminal that is its standard input, output and error.
// The terminal passes output through untranslated, so `out` holds exactly the bytes the
// program wrote (plus the echo of typed input). When `answer` is given it is typed once
// `prompt` has appeared in the output.
RunResult runKavrinOnTerminal(const std::string& folder, const std::vector<std::string>& args,
                              const std::string& prompt = "", const std::string& answer = "");
