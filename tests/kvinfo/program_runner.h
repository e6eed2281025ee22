#pragma once
// Runs a built program in a fresh temporary folder, with standard output and standard
// error captured to files (never a terminal, so the output is plain text).
#include <cstdint>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::vector<std::uint8_t> read(const std::string& name) const;

    // Runs `program` with `arguments`, the folder as its working directory.
    ProgramResult run(const std::string& program, const std::vector<std::string>& arguments) const;

private:
    std::string path_;
};

// A module converted by kavrin itself, as a user would make it.
std::vector<std::uint8_t> convertWithKavrin(const TempFolder& folder,
                                            const std::vector<std::uint8_t>& module);
