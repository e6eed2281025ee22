// The program in a real terminal: a detached tmux pane of 80 by 24, whose last row is the
// last one that scrolls. A script prints known lines, runs the program and waits, so that
// no shell prompt shows; the pane's final screen is then read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "tests/e2e/program_run.h"

namespace {

constexpr int PANE_ROWS = 24;

class TmuxServer {
public:
    // The folder is kept by reference and must outlive the server, whose destructor still runs
    // tmux in it; the test declares the folder first.
    TmuxServer(const TempFolder& folder) : folder_(folder) {
        static int serial = 0;
        // Process number and counter give each server a socket of its own, so the cases and
        // parallel test processes do not share one tmux.
        socket_ = "kavrin-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        // A status line would take one of the 24 rows from the pane.
        folder_.write("tmux.conf", "set -g status off\n");
    }
    ~TmuxServer() { run({"kill-server"}); }

    RunResult run(std::vector<std::string> args) const {
        std::vector<std::string> argv{"tmux", "-L", socket_, "-f", folder_ / "tmux.conf"};
        argv.insert(argv.end(), args.begin(), args.end());
        return runCommand(folder_.path(), argv);
    }

private:
    const TempFolder& folder_;
    std::string socket_;
};

std::vector<std::string> capturedRows(const std::string& capture) {
    std::vector<std::string> rows;
    std::istringstream lines(capture);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row becomes
    // empty.
    for (std::string line; std::getline(lines, line);) rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    rows.resize(PANE_ROWS);
    return rows;
}

struct PaneCase {
    const char* what;
    int earlierLines;
    int convertingRow;
    int progressRow;
};

TEST(RealTerminal, ProgressLineLandsBelowTheConvertingLineAndNothingElseMoves) {
    if (runCommand("/", {"tmux", "-V"}).status != 0) GTEST_SKIP() << "tmux is not installed";
    ::unsetenv("TMUX");  // a session of its own, also when the tests run inside tmux

    // Rows count from 1. With 20 earlier lines and 3 banner lines the Converting line lands on row
    // 24; its line end and that of the progress line each scroll once, leaving the two on rows 22
    // and 23. With no earlier lines nothing scrolls.
    const PaneCase cases[] = {
        {"cursor on row 24 after the Converting line", 20, 22, 23},
        {"cursor on row 5 after the Converting line", 0, 4, 5},
    };
    const std::string banner[] = {"MOD to KV converter", "Written by Orvin Kastell and Jarl Emmerick", ""};
    for (const PaneCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        folder.write("tune.mod", smallModule());
        std::string script;
        for (int i = 1; i <= c.earlierLines; ++i) script += "echo 'earlier line " + std::to_string(i) + "'\n";
        script += std::string("'") + KAVRIN_BINARY + "' tune\nsleep 60\n";
        folder.write("run.sh", script);

        TmuxServer tmux(folder);
        RunResult started = tmux.run({"new-session", "-d", "-x", "80", "-y", std::to_string(PANE_ROWS), "-s", "e2e",
                                      "-c", folder.path(), "sh " + (folder / "run.sh")});
        ASSERT_EQ(started.status, 0) << started.err;

        std::vector<std::string> rows;
        std::string cursorRow;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Text and cursor are both awaited, as the progress line may show before its line end has
        // moved the cursor. After the deadline the last capture goes to the checks below, which
        // then show the difference.
        for (;;) {
            rows = capturedRows(tmux.run({"capture-pane", "-p", "-t", "e2e"}).out);
            cursorRow = tmux.run({"display-message", "-p", "-t", "e2e", "#{cursor_y}"}).out;
            bool done = rows[static_cast<std::size_t>(c.progressRow - 1)] == " 100 % complete" &&
                        cursorRow == std::to_string(c.progressRow) + "\n";  // 0-based: the row below
            if (done || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }

        std::vector<std::string> expected;
        int firstEarlier = c.earlierLines - (c.convertingRow - 1 - 3) + 1;
        for (int i = firstEarlier; i <= c.earlierLines; ++i) expected.push_back("earlier line " + std::to_string(i));
        expected.insert(expected.end(), std::begin(banner), std::end(banner));
        expected.push_back("Converting TUNE.MOD to TUNE.KV");
        expected.push_back(" 100 % complete");
        // Rows below the progress line are expected empty, so stray output there fails too.
        expected.resize(PANE_ROWS);
        for (int r = 1; r <= PANE_ROWS; ++r) {
            EXPECT_EQ(rows[static_cast<std::size_t>(r - 1)], expected[static_cast<std::size_t>(r - 1)]) << "row " << r;
        }
        EXPECT_EQ(cursorRow, std::to_string(c.progressRow) + "\n") << "the cursor waits on the row below the line";
        EXPECT_TRUE(folder.exists("tune.kv"));
    }
}

}  // namespace
