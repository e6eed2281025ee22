#include "kvplay/command_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "render/renderer.h"

namespace {

constexpr std::int64_t MAX_SECONDS = 24 * 60 * 60;  // far beyond the longest song

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::size_t extensionStart(const std::string& name) {
    std::size_t slash = name.find_last_of('/');
    std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= base) return name.size();
    return dot;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number of seconds, or one with up to three decimals, in milliseconds.
std::optional<std::int64_t> parseSeconds(std::string_view text) {
    std::int64_t whole = 0;
    std::size_t k = 0;
    for (; k < text.size() && isDigit(text[k]); ++k) {
        whole = whole * 10 + (text[k] - '0');
        if (whole > MAX_SECONDS) return std::nullopt;
    }
    if (k == 0) return std::nullopt;
    std::int64_t milliseconds = whole * 1000;
    if (k < text.size()) {
        if (text[k] != '.' || k + 1 == text.size() || text.size() - k - 1 > 3) return std::nullopt;
        std::int64_t scale = 100;
        for (++k; k < text.size(); ++k, scale /= 10) {
            if (!isDigit(text[k])) return std::nullopt;
            milliseconds += (text[k] - '0') * scale;
        }
    }
    return milliseconds;
}

std::optional<std::int32_t> parseRate(std::string_view text) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < MIN_RATE || value > MAX_RATE) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> parseCommandLine(int argc, char** argv, PlayRequest& request) {
    bool outputGiven = false;
    bool filesOnly = false;
    for (int k = 1; k < argc; ++k) {
        std::string argument = argv[k];
        if (!filesOnly && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--") {
                filesOnly = true;
                continue;
            }
            if (argument == "--help") {
                request.mode = PlayRequest::Mode::Help;
                return std::nullopt;
            }
            if (argument == "--version") {
                request.mode = PlayRequest::Mode::Version;
                return std::nullopt;
            }
            if (argument == "--mono") {
                request.mono = true;
                continue;
            }
            // Options with a value take it as the next argument or after '='.
            std::string name = argument;
            std::optional<std::string> value;
            if (std::size_t equals = argument.find('='); equals != std::string::npos && argument[1] == '-') {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            }
            if (name != "-o" && name != "--output" && name != "--seconds" && name != "--rate") {
                return "unknown option " + argument;
            }
            if (!value) {
                if (k + 1 >= argc) return name + " needs a value";
                value = argv[++k];
            }
            if (name == "-o" || name == "--output") {
                if (outputGiven) return "only one output file";
                if (value->empty()) return name + " needs a file name";
                request.output = *value;
                outputGiven = true;
            } else if (name == "--seconds") {
                std::optional<std::int64_t> ms = parseSeconds(*value);
                if (!ms) return "--seconds needs a number of seconds such as 30 or 2.5, not " + *value;
                request.milliseconds = *ms;
            } else {
                std::optional<std::int32_t> rate = parseRate(*value);
                if (!rate) return "--rate needs a rate of 8000 to 192000 Hz, not " + *value;
                request.rate = *rate;
            }
            continue;
        }
        if (!request.input.empty()) return "only one file at a time";
        if (argument.empty()) return "an empty file name";
        request.input = argument;
    }
    if (request.input.empty()) return "no file given";
    if (!outputGiven) request.output = defaultOutputName(request.input);
    return std::nullopt;
}

std::string defaultOutputName(const std::string& input) {
    std::string stem = input.substr(0, extensionStart(input));
    bool hasLower = std::any_of(stem.begin(), stem.end(),
                                [](unsigned char c) { return std::islower(c) != 0; });
    return stem + (hasLower || stem.empty() ? ".wav" : ".WAV");
}

bool namedLikeKv(const std::string& input) {
    std::size_t at = extensionStart(input);
    return lowerCase(input.substr(at)) == ".kv";
}
