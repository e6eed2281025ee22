#include "kvplay/command_line.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "common/ascii_case.h"
#include "options/option_table.h"
#include "platform/path_names.h"
#include "platform/shown_name.h"
#include "render/renderer.h"

namespace {

constexpr std::int64_t MAX_SECONDS = 24 * 60 * 60;  // far beyond the longest song

std::size_t extensionStart(const std::string& name, PathStyle style = NATIVE_PATHS) {
    std::size_t base = baseStart(name, style);
    std::size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= base) return name.size();
    return dot;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum Option { OUTPUT, SECONDS, RATE, MONO, FORCE, QUIET, PLAY, TRACKER, START, ADAPT, HELP, VERSION };

constexpr OptionSpec OPTIONS[] = {
    {OUTPUT, "output", 'o', true},
    {SECONDS, "seconds", 0, true},
    {RATE, "rate", 0, true},
    {MONO, "mono", 0, false},
    {FORCE, "force", 'f', false},
    {QUIET, "quiet", 'q', false},
    {PLAY, "play", 'p', false},
    {TRACKER, "tracker", 0, false},
    {START, "start", 0, true},
    {ADAPT, "adapt", 0, false},
    {HELP, "help", 'h', false},
    {VERSION, "version", 'V', false},
};

// A plain decimal number of seconds ("30", "2.5", ".5", "2.", "0002.500"), in whole
// milliseconds (digits past the third decimal are dropped); no more than MAX_SECONDS,
// exactly: "86400.0" is taken, "86400.001" and "86400.9" are not.
std::optional<std::int64_t> parseSeconds(std::string_view text) {
    std::size_t point = text.find('.');
    std::string_view wholeText = text.substr(0, point);
    std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (wholeText.empty() && decimals.empty()) return std::nullopt;  // "" or "."
    std::int64_t whole = 0;
    if (!wholeText.empty()) {
        std::optional<std::int64_t> given = wholeNumber(wholeText, MAX_SECONDS);
        if (!given) return std::nullopt;
        whole = *given;
    }
    std::int64_t milliseconds = whole * 1000;
    std::int64_t scale = 100;
    bool fraction = false;
    for (char c : decimals) {
        if (!isDigit(c)) return std::nullopt;
        fraction = fraction || c != '0';
        milliseconds += (c - '0') * scale;
        scale /= 10;
    }
    if (whole == MAX_SECONDS && fraction) return std::nullopt;
    return milliseconds;
}

std::optional<std::int32_t> parseRate(std::string_view text) {
    std::optional<std::int64_t> value = wholeNumber(text, MAX_RATE);
    if (!value || *value < MIN_RATE) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

// POSITION or POSITION:ROW, a song position of the order table and a pattern row.
std::optional<StartRow> parseStart(std::string_view text) {
    std::size_t colon = text.find(':');
    std::optional<std::int64_t> position = wholeNumber(text.substr(0, colon), MAX_ORDER_ENTRIES - 1);
    if (!position) return std::nullopt;
    StartRow start{static_cast<int>(*position), 0};
    if (colon != std::string_view::npos) {
        std::optional<std::int64_t> row = wholeNumber(text.substr(colon + 1), ROWS_PER_PATTERN - 1);
        if (!row) return std::nullopt;
        start.row = static_cast<int>(*row);
    }
    return start;
}

}  // namespace

std::optional<std::string> parseCommandLine(int argc, char** argv, PlayRequest& request) {
    std::vector<std::string> words(argv + 1, argv + argc);
    OptionWords read = readOptionWords(OPTIONS, words);
    if (read.has(HELP)) {
        request.mode = PlayRequest::Mode::Help;
        return std::nullopt;
    }
    if (read.has(VERSION)) {
        request.mode = PlayRequest::Mode::Version;
        return std::nullopt;
    }
    if (!read.fault.empty()) return read.fault;
    bool outputGiven = false;
    for (const GivenOption& option : read.options) {
        switch (option.id) {
            case OUTPUT:
                if (outputGiven) return std::string("only one output file");
                if (option.value.empty()) return option.spelling + " needs a file name";
                request.output = option.value;
                outputGiven = true;
                break;
            case SECONDS: {
                std::optional<std::int64_t> ms = parseSeconds(option.value);
                if (!ms) {
                    return "--seconds needs a number of seconds up to " + std::to_string(MAX_SECONDS) +
                           " such as 30 or 2.5, not " + shownName(option.value);
                }
                request.milliseconds = *ms;
                break;
            }
            case RATE: {
                std::optional<std::int32_t> rate = parseRate(option.value);
                if (!rate) return "--rate needs a rate of 8000 to 192000 Hz, not " + shownName(option.value);
                request.rate = *rate;
                break;
            }
            case MONO: request.mono = true; break;
            case FORCE: request.force = true; break;
            case QUIET: request.quiet = true; break;
            case PLAY: request.play = true; break;
            case TRACKER: request.tracker = true; break;
            case START: {
                std::optional<StartRow> start = parseStart(option.value);
                if (!start) {
                    return "--start needs a song position, or a position and a row 0 to 63, such as 3 or "
                           "3:16, not " + shownName(option.value);
                }
                request.start = *start;
                request.startText = option.value;
                break;
            }
            case ADAPT: request.adapt = true; break;
            default: break;
        }
    }
    for (const std::string& operand : read.operands) {
        if (!request.input.empty()) return std::string("only one file at a time");
        if (operand.empty()) return std::string("an empty file name");
        request.input = operand;
    }
    if (request.input.empty()) return std::string("no file given");
    if (request.play && outputGiven) return std::string("--play writes no WAV file; leave out -o");
    if (request.tracker && !request.play) return std::string("--tracker plays through the sound device; add --play");
    if (!outputGiven) request.output = defaultOutputName(request.input);
    return std::nullopt;
}

std::string defaultOutputName(const std::string& input, PathStyle style) {
    std::string stem = input.substr(0, extensionStart(input, style));
    bool hasLower = std::any_of(stem.begin(), stem.end(),
                                [](unsigned char c) { return std::islower(c) != 0; });
    return stem + (hasLower || stem.empty() ? ".wav" : ".WAV");
}

bool namedLikeKv(const std::string& input) {
    std::size_t at = extensionStart(input);
    return toLowerAscii(input.substr(at)) == ".kv";
}

std::string startFault(const std::string& startText, StartRow start, const SongLength& length) {
    if (start.position == 0 && start.row == 0) return "";  // the song's start, whatever it holds
    const std::vector<int>& rows = length.positionRows;
    std::string lead = "--start " + startText + ": ";
    auto positions = static_cast<int>(rows.size());
    if (start.position >= positions) {
        if (positions == 0) return lead + "the song has no positions";
        return lead + "the song has positions 0 to " + std::to_string(positions - 1);
    }
    int played = rows[static_cast<std::size_t>(start.position)];
    if (played == 0) {
        return lead + "position " + std::to_string(start.position) + " is skipped: its pattern is missing";
    }
    if (start.row >= played) {
        return lead + "position " + std::to_string(start.position) + " plays rows 0 to " +
               std::to_string(played - 1) + " (its pattern breaks there)";
    }
    return "";
}
