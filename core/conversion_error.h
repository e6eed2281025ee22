#pragma once
// The one error a conversion stage raises: a failed read or write (errorNumber holds the
// errno), or a module the converter refuses (errorNumber 0, the reason in what()).
// The stage knows which stream failed but not its name; the driver adds the name.
#include <stdexcept>
#include <string>

enum class ErrorSide { Source, Target };

class ConversionError : public std::runtime_error {
public:
    ConversionError(ErrorSide side, int errorNumber, const std::string& reason)
        : std::runtime_error(reason), side_(side), errorNumber_(errorNumber) {}

    ErrorSide side() const { return side_; }
    int errorNumber() const { return errorNumber_; }

private:
    ErrorSide side_;
    int errorNumber_;
};

// Throws the ConversionError for a failed system call on the given stream.
[[noreturn]] void throwIoError(ErrorSide side, int errorNumber);
