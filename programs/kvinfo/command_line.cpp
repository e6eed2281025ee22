#include "kvinfo/command_line.h"

#include <string_view>

#include "kvformat/kv_format.h"

namespace {

constexpr std::string_view PATTERN_OPTION = "--pattern";

std::optional<int> parsePatternNumber(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value >= MAX_PATTERN_CHUNKS) return std::nullopt;
    return value;
}

const char* modeOption(Request::Mode mode) {
    switch (mode) {
        case Request::Mode::Pattern: return "--pattern";
        case Request::Mode::Dump: return "--dump";
        case Request::Mode::Mod: return "--mod";
        default: return "";
    }
}

// One of --pattern, --dump and --mod; the same one twice is no conflict.
std::optional<std::string> setMode(Request& request, Request::Mode mode) {
    if (request.mode != Request::Mode::Summary && request.mode != mode) {
        return std::string("only one of --pattern, --dump and --mod");
    }
    request.mode = mode;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parseCommandLine(std::span<char* const> arguments, Request& request) {
    bool optionsEnded = false;
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        std::string_view argument = arguments[k];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            request.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help") {
            request.mode = Request::Mode::Help;
            return std::nullopt;
        } else if (argument == "--version") {
            request.mode = Request::Mode::Version;
            return std::nullopt;
        } else if (argument == "--json") {
            request.json = true;
        } else if (argument == "--mod") {
            if (auto reason = setMode(request, Request::Mode::Mod)) return reason;
        } else if (argument == "--dump") {
            if (auto reason = setMode(request, Request::Mode::Dump)) return reason;
        } else if (argument == PATTERN_OPTION || argument.starts_with(std::string(PATTERN_OPTION) + "=")) {
            if (auto reason = setMode(request, Request::Mode::Pattern)) return reason;
            std::string_view number;
            if (argument == PATTERN_OPTION) {
                if (k + 1 >= arguments.size()) return std::string("--pattern needs a pattern number");
                number = arguments[++k];
            } else {
                number = argument.substr(PATTERN_OPTION.size() + 1);
            }
            std::optional<int> pattern = parsePatternNumber(number);
            if (!pattern) {
                return "--pattern needs a pattern number 0..255, not " + std::string(number);
            }
            request.pattern = *pattern;
        } else {
            return "unknown option " + std::string(argument);
        }
    }
    if (request.json && request.mode != Request::Mode::Summary && request.mode != Request::Mode::Mod) {
        return std::string("--json goes with the summary and --mod, not with ") + modeOption(request.mode);
    }
    if (request.files.empty()) return std::string("no file given");
    return std::nullopt;
}
