#include "kvinfo/command_line.h"

#include <string_view>

#include "kvformat/kv_format.h"
#include "options/option_table.h"
#include "platform/shown_name.h"

namespace {

enum Option { JSON, MOD, DUMP, PATTERN, FAIL_ON, ADAPT, HELP, VERSION };

constexpr OptionSpec OPTIONS[] = {
    {JSON, "json", 0, false},
    {MOD, "mod", 0, false},
    {DUMP, "dump", 0, false},
    {PATTERN, "pattern", 0, true},
    {FAIL_ON, "fail-on", 0, true},
    {ADAPT, "adapt", 0, false},
    {HELP, "help", 'h', false},
    {VERSION, "version", 'V', false},
};

const char* modeOption(Request::Mode mode) {
    switch (mode) {
        case Request::Mode::Pattern: return "--pattern";
        case Request::Mode::Dump: return "--dump";
        case Request::Mode::Mod: return "--mod";
        default: return "";
    }
}

Request::Mode modeOf(int option) {
    switch (option) {
        case MOD: return Request::Mode::Mod;
        case DUMP: return Request::Mode::Dump;
        default: return Request::Mode::Pattern;
    }
}

std::optional<Request::FailOn> failOnOf(std::string_view word) {
    if (word == "heard") return Request::FailOn::Heard;
    if (word == "any") return Request::FailOn::Any;
    if (word == "none") return Request::FailOn::None;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parseCommandLine(std::span<char* const> arguments, Request& request) {
    std::vector<std::string> words(arguments.begin(), arguments.end());
    OptionWords read = readOptionWords(OPTIONS, words);
    if (read.has(HELP)) {
        request.mode = Request::Mode::Help;
        return std::nullopt;
    }
    if (read.has(VERSION)) {
        request.mode = Request::Mode::Version;
        return std::nullopt;
    }
    if (!read.fault.empty()) return read.fault;
    bool failOnGiven = false;
    for (const GivenOption& option : read.options) {
        if (option.id == JSON) {
            request.json = true;
            continue;
        }
        if (option.id == FAIL_ON) {
            std::optional<Request::FailOn> failOn = failOnOf(option.value);
            if (!failOn) return "--fail-on takes heard, any or none, not " + shownName(option.value);
            request.failOn = *failOn;
            failOnGiven = true;
            continue;
        }
        if (option.id == ADAPT) {
            request.adapt = true;
            continue;
        }
        // One of --pattern, --dump and --mod; the same one twice is no conflict.
        Request::Mode mode = modeOf(option.id);
        if (request.mode != Request::Mode::Summary && request.mode != mode) {
            return std::string("only one of --pattern, --dump and --mod");
        }
        request.mode = mode;
        if (option.id == PATTERN) {
            std::optional<std::int64_t> pattern = wholeNumber(option.value, MAX_PATTERN_CHUNKS - 1);
            if (!pattern) return "--pattern needs a pattern number 0..255, not " + shownName(option.value);
            request.pattern = static_cast<int>(*pattern);
        }
    }
    request.files = std::move(read.operands);
    if (request.json && request.mode != Request::Mode::Summary && request.mode != Request::Mode::Mod) {
        return std::string("--json goes with the summary and --mod, not with ") + modeOption(request.mode);
    }
    if (failOnGiven && request.mode != Request::Mode::Mod) return std::string("--fail-on goes with --mod");
    if (request.adapt && request.mode != Request::Mode::Mod) return std::string("--adapt goes with --mod");
    if (request.files.empty()) return std::string("no file given");
    return std::nullopt;
}
