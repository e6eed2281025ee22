// kavrin_process_timer: runs whole programs side by side, without a shell in between, and
// prints each one's wall time and peak resident memory.
//
//   kavrin_process_timer RUNS -- [+report] NAME PROGRAM ARG... -- NAME PROGRAM ARG... ...
//
// Every round runs each command once, in the order given, so that all of them see the
// same state of the machine; one untimed round goes first. The last argument of each
// command is the file it writes: it is removed before every run, so each run creates its
// target as a user's conversion does. A command marked +report (kvinfo) writes no file and
// reads its last argument; its exit statuses 0 and 2 (nothing or something changed) both
// count as success. The standard streams are /dev/null. Prints one line per command:
// NAME MEDIAN_US MIN_US PEAK_KIB (the largest ru_maxrss of its runs).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string name;
    std::vector<char*> argv;  // null-terminated
    std::vector<double> microseconds;
    long peakKib = 0;
    bool report = false;  // writes nothing; exit status 2 is a finding, not a failure
};

// kvinfo's status for a file it reports changes in.
constexpr int REPORT_FINDINGS_STATUS = 2;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// One run; false (with a message) when the command could not run or failed.
bool runOnce(Command& command, bool timed) {
    const char* target = command.argv[command.argv.size() - 2];
    if (!command.report && ::unlink(target) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "kavrin_process_timer: %s: %s\n", target, std::strerror(errno));
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    double start = now();
    pid_t pid = 0;
    int error = posix_spawn(&pid, command.argv[0], &actions, nullptr, command.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "kavrin_process_timer: %s: %s\n", command.argv[0], std::strerror(error));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return false;
    }
    double end = now();
    bool succeeded = WIFEXITED(status) && (WEXITSTATUS(status) == 0 ||
                                           (command.report && WEXITSTATUS(status) == REPORT_FINDINGS_STATUS));
    if (!succeeded) {
        std::fprintf(stderr, "kavrin_process_timer: %s failed (status %d)\n", command.name.c_str(), status);
        return false;
    }
    if (timed) {
        command.microseconds.push_back(end - start);
        command.peakKib = std::max(command.peakKib, usage.ru_maxrss);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    std::vector<Command> commands;
    for (int k = 2; k < argc; ++k) {
        if (std::strcmp(argv[k], "--") == 0) {
            commands.emplace_back();
        } else if (!commands.empty() && commands.back().name.empty() && std::strcmp(argv[k], "+report") == 0) {
            commands.back().report = true;
        } else if (!commands.empty() && commands.back().name.empty()) {
            commands.back().name = argv[k];
        } else if (!commands.empty()) {
            commands.back().argv.push_back(argv[k]);
        }
    }
    bool usable = runs > 0 && !commands.empty();
    for (Command& command : commands) {
        usable = usable && command.argv.size() >= 2;
        command.argv.push_back(nullptr);
    }
    if (!usable) {
        std::fputs("usage: kavrin_process_timer RUNS -- [+report] NAME PROGRAM ARG... [-- ...]\n", stderr);
        return 2;
    }
    for (int round = -1; round < runs; ++round) {
        for (Command& command : commands) {
            if (!runOnce(command, round >= 0)) return 1;
        }
    }
    for (Command& command : commands) {
        std::vector<double>& times = command.microseconds;
        std::sort(times.begin(), times.end());
        double median = times.size() % 2 ? times[times.size() / 2]
                                         : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
        std::printf("%s %.1f %.1f %ld\n", command.name.c_str(), median, times.front(), command.peakKib);
    }
    return 0;
}
