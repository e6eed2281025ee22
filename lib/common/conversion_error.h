#pragma once
// The one error a conversion stage raises: a failed read or write of the source or the
// target, with the system's reason in what(). The stage knows which stream failed but not
// its name; the program adds the name.
#include <stdexcept>
#include <string>

enum class ErrorSide { Source, Target };

class ConversionError : public std::runtime_error {
public:
    ConversionError(ErrorSide side, const std::string& reason)
        : std::runtime_error(reason), side_(side) {}

    ErrorSide side() const { return side_; }

private:
    ErrorSide side_;
};

// Throws the ConversionError for a failed system call on the given stream.
[[noreturn]] void throwIoError(ErrorSide side, int errorNumber);
