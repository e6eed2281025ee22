#pragma once
// A failed console or file operation, with the name the user knows the file by.
// The program reports it as "kavrin: NAME: reason" and ends with status 1.
#include <cstring>
#include <stdexcept>
#include <string>

class PlatformError : public std::runtime_error {
public:
    PlatformError(std::string name, int errorNumber)
        : std::runtime_error(std::strerror(errorNumber)), name_(std::move(name)), errorNumber_(errorNumber) {}
    PlatformError(std::string name, const std::string& reason)
        : std::runtime_error(reason), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // The system's error number, 0 for a failure in the program's own words.
    int errorNumber() const { return errorNumber_; }

private:
    std::string name_;
    int errorNumber_ = 0;
};

inline constexpr const char* STANDARD_OUTPUT_NAME = "standard output";
inline constexpr const char* STANDARD_INPUT_NAME = "standard input";
