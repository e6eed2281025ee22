#pragma once
// The console: text out on standard output, the answer line in on standard input.
// Every write is checked; a failure throws PlatformError naming the stream.
#include <cstddef>
#include <string>
#include <string_view>

// The descriptors of the standard streams, the same numbers on every system.
inline constexpr int STANDARD_INPUT = 0;
inline constexpr int STANDARD_OUTPUT = 1;
inline constexpr int STANDARD_ERROR = 2;

// Makes main()'s arguments UTF-8. POSIX systems pass them as they are; on Windows the C
// runtime's argv is in the ANSI code page, which loses every letter outside it, so the
// command line is read anew as UTF-16, split and its wildcards expanded as Windows
// programs do (platform/command_words.h), and argv replaced (the copy lives to the end).
void useUtf8Arguments(int& argc, char**& argv);

// True when the descriptor is a terminal (on Windows a console; NUL is none).
bool isTerminal(int fd);

// The width in columns of the terminal on the descriptor; 0 when it is none, or tells none.
std::size_t terminalColumns(int fd);

// A message broken at blanks into lines of at most `columns` columns (a UTF-8 character
// counts one), each line after the first indented by two blanks; a word longer than a
// line stays whole, and so do the first `unbroken` bytes and a name in shell quotes.
// Each line ends with '\n'.
std::string wrappedLines(std::string_view text, std::size_t columns, std::size_t unbroken = 0);

// Makes sure descriptors 0 to 2 are taken before any file is opened, so that a source
// or target can never land on a standard stream. A closed standard output is taken by a
// read-only descriptor, so that writing to it still fails and is reported.
void guardStandardStreams();

class Console {
public:
    Console();

    bool outputIsTerminal() const { return outputIsTerminal_; }
    // True when the Enter that ends an answer line has already moved the visible cursor to
    // a new line (both ends are a terminal); otherwise the program writes that line end.
    bool answerEchoesLineEnd() const { return inputIsTerminal_ && outputIsTerminal_; }

    void write(std::string_view text);
    void writeLine(std::string_view text);

    // One line from standard input without its line end, cut to MAX_ANSWER_LENGTH bytes
    // (the rest of the line is read and dropped); false when the input has ended before
    // any character of a line. A line that runs on past MAX_LINE_READ bytes without an end
    // (a file of zeros, say) throws rather than reading forever.
    bool readLine(std::string& line);

    // The one line that a program rewrites in place, on a terminal only. placeLine(), with
    // the cursor at the start of the row below the last line written, fixes the line's
    // row there, moving the text up one row first where that row is the screen's last, so
    // that the line's own line end never scrolls; drawLine() writes over that row from
    // its first column, without clearing what a longer text left, and ends the line.
    // POSIX terminals are driven by their escape sequences (no cursor report to wait
    // for), the Windows console by its cursor calls.
    void placeLine();
    void drawLine(std::string_view text);

    static constexpr std::size_t MAX_ANSWER_LENGTH = 255;
    static constexpr std::size_t MAX_LINE_READ = 64 * 1024;

private:
    // The next bytes of standard input, empty when it has ended; and what a line loses of
    // the system's line end beyond the '\n' (the "\r" on Windows).
    std::string readInput();
    static void trimLineEnd(std::string& line);

    bool outputIsTerminal_;
    bool inputIsTerminal_;
    std::string pending_;  // input read past the end of the last line returned
    bool inputEnded_ = false;
    int lineRow_ = 0;  // the row placeLine() fixed, where the system tells rows
};

// Writes all of `text` to the descriptor; returns 0, or the errno of the failure.
int writeAll(int fd, std::string_view text);

// Writes one line of text on standard error.
void reportText(std::string_view line);

// What each program does first, before it reports or opens anything: names itself for
// the messages on standard error; ignores SIGPIPE, so that a closed pipe on standard
// output shows as a failed write and the run's files are cleaned up before the program
// ends as SIGPIPE would end it; makes its arguments UTF-8; takes descriptors 0 to 2.
void startProgram(const char* name, int& argc, char**& argv);

// The program's name that every message on standard error starts with ("kavrin" until
// startProgram names another).
const char* programName();

// Writes "PROGRAM: NAME: reason" on standard error, the name as shownName() shows it, or
// "PROGRAM: reason" when there is no name. On a terminal a long message is broken into
// lines that fit it; in a pipe or a file it stays one line, for the scripts that read it.
void reportError(std::string_view name, std::string_view reason);

// The exit status of a run that failed: the failure reported, 1.
inline constexpr int EXIT_FAILED = 1;
// reportError, then EXIT_FAILED for the program to return.
int fail(std::string_view name, std::string_view reason);

// Writes all of `text` to standard output; a failed write throws a PlatformError that
// names standard output.
void writeOut(std::string_view text);

class PlatformError;

// True for a write to standard output whose reader has gone (a pipe into head).
bool isBrokenPipe(const PlatformError& error);

// Ends the program as SIGPIPE ends one, without a word: the status a shell shows as 141
// (on Windows, which has no SIGPIPE, the same number as the exit status).
// Called once the files of the run are cleaned up, which is why the signal itself is
// ignored while the program runs.
[[noreturn]] void endOfBrokenPipe();
