/*
 * Runs a program as a child process inside a temporary folder that lives as long as its object,
 * and returns the exit status with both output streams. The streams go to files in that same
 * folder and are read back once the child has ended, so a long output cannot block it on a full
 * pipe. The conversion helper builds on this: it writes a module, runs the converter on it and
 * reads the result back.
 */
#include "program_runner.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvinfo-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs a writable string, and the path is stored
    // only once the folder exists.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> TempFolder::read(const std::string& name) const {
    std::string text = slurp(path_ + "/" + name);
    return {text.begin(), text.end()};
}

ProgramResult TempFolder::run(const std::string& program,
                              const std::vector<std::string>& arguments) const {
    std::string outPath = path_ + "/.stdout";
    std::string errPath = path_ + "/.stderr";
    pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit leaves the test process's copied stdio buffers and exit handlers alone. A failed
        // setup or execv therefore appears to the caller as status 127.
        if (in < 0 || out < 0 || err < 0 || ::chdir(path_.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // These pointers borrow the strings of the caller, and execv needs the null entry at the
        // end.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ProgramResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

std::vector<std::uint8_t> convertWithKavrin(const TempFolder& folder,
                                            const std::vector<std::uint8_t>& module) {
    folder.write("SONG.MOD", module);
    // kavrin asks before replacing a target; a fresh one needs no answer.
    std::filesystem::remove(folder.path() + "/SONG.KV");
    ProgramResult result = folder.run(KAVRIN_BINARY, {"SONG.MOD", "SONG.KV"});
    if (result.status != 0) throw std::runtime_error("kavrin failed: " + result.err);
    return folder.read("SONG.KV");
}
