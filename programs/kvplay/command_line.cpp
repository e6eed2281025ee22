/*
 * Turns kvplay's arguments into a PlayRequest and words the complaints about them. One table
 * drives both the parser and the help text; the reader sets plain switches through their member
 * pointers, while options with a value come back to parseCommandLine, which stores them and then
 * checks the operands and the combinations. The name helpers share one search for the extension.
 * startFault belongs to a later stage, since it needs the measured length of a song that parsing
 * has not opened.
 */
#include "kvplay/command_line.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "common/ascii_case.h"
#include "options/option_table.h"
#include "platform/path_names.h"
#include "render/renderer.h"

namespace {

// In seconds, while the request keeps milliseconds: 86400000 of them times the top rate of 192000
// is about 1.7e13, which a 64-bit product holds with ease.
constexpr std::int64_t MAX_SECONDS = 24 * 60 * 60;  // far beyond the longest song

// Gives the index of the extension's dot, or the name's length when it has none, so that substr
// from there is simply empty. A dot before the base name belongs to a folder: in "songs.old/tune"
// it stands at 5 and the base name starts at 10.
std::size_t extensionStart(const std::string& name, PathStyle style = NATIVE_PATHS) {
    std::size_t base = baseStart(name, style);
    std::size_t dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= base) return name.size();
    return dot;
}

// These ids tie a table row to its case in parseCommandLine and to its note in the help.
enum Option { OUTPUT, FORCE, QUIET, SECONDS, RATE, MONO, START, PLAY, TRACKER, ADAPT };

// A row ending in a member pointer is a switch and needs no more code. A row with a ValueForm
// needs a case in parseCommandLine as well, or its value is read and dropped.
constexpr OptionSpec<PlayRequest> OPTIONS[] = {
    {{OUTPUT, "output", 'o', "OUT.WAV",
      "the WAV file, replaced only once it is complete; never\n"
      "a device, FIFO or socket, a MOD module or a KV file;\n"
      "- is standard output (kvplay tune.mod -o - | aplay).\n"
      "Default: FILE with its extension replaced by .wav,\n"
#ifdef _WIN32
      "put inside OUT.WAV when that names a folder (sub\\\n"
      "or sub/: \"\\\" and \"/\" both separate folders)",
#else
      "put inside OUT.WAV when that names a folder (sub/)",
#endif
      {.form = ValueForm::Text, .wrong = "{option} needs a file name", .twice = "only one output file"}}},
    {{FORCE, "force", 'f', "",
      "replace an existing WAV file, even a write-protected\n"
      "one, without asking (it stays write-protected)"},
     &PlayRequest::force},
    {{QUIET, "quiet", 'q', "",
      "no progress and no question: an existing WAV file is\n"
      "refused (so it is without a terminal to ask on)"},
     &PlayRequest::quiet},
    {{SECONDS, "seconds", 0, "N",
      "stop after N seconds (2.5 for two and a half), at most\n"
      "86400 (a day)",
      {.form = ValueForm::Thousandths, .low = 0, .high = MAX_SECONDS,
       .wrong = "{option} needs a number of seconds up to 86400 such as 30 or 2.5, not {value}"}}},
    {{RATE, "rate", 0, "HZ", "frames per second, 8000 to 192000 (default 44100)",
      {.form = ValueForm::Number, .low = MIN_RATE, .high = MAX_RATE,
       .wrong = "{option} needs a rate of 8000 to 192000 Hz, not {value}"}}},
    {{MONO, "mono", 0, "", "one channel; stereo puts 1 and 2 left, 3 and 4 right"}, &PlayRequest::mono},
    {{START, "start", 0, "P[:ROW]",
      "begin at song position P (0 is the first), at its row\n"
      "ROW (0 to 63, default 0)",
      {.form = ValueForm::NumberAndRow, .low = 0, .high = MAX_ORDER_ENTRIES - 1, .rowHigh = ROWS_PER_PATTERN - 1,
       .wrong = "{option} needs a song position, or a position and a row 0 to 63, such as 3 or 3:16, not {value}"}}},
    {{PLAY, "play", 'p', "", "play on the sound device instead of writing a WAV file"}, &PlayRequest::play},
    {{TRACKER, "tracker", 0, "",
      "with --play, begin with the module as a tracker plays\n"
      "it (B)"},
     &PlayRequest::tracker},
    {{ADAPT, "adapt", 0, "",
      "a module converted as kavrin --adapt converts it: the\n"
      "pitches and volumes a tracker reaches at each row"},
     &PlayRequest::adapt},
    {HELP_SPELLING},
    {VERSION_SPELLING},
};

constexpr std::size_t HELP_COLUMN = 24;

constexpr const char* HELP_BEFORE_OPTIONS =
    "usage: kvplay FILE.KV [-o OUT.WAV] [--seconds N] [--rate HZ] [--mono]\n"
    "       kvplay FILE.MOD [-o OUT.WAV] [--start P[:ROW]] ...\n"
    "       kvplay --play FILE [--tracker] [--start P[:ROW]] [--seconds N] ...\n"
    "       kvplay --help | --version\n"
    "\n"
    "Renders a KV file, or a MOD module converted in memory as kavrin would convert\n"
    "it (nothing is written but the WAV), to a 16-bit WAV file, or plays it on the\n"
    "sound device (--play). What it plays is the kavrin project's\n"
    "model of the game's engine, not the engine: see kvplay(1) and playback.md,\n"
    "installed with the README (share/doc/kavrin).\n"
    "The file's bytes say which it is, not its name; a module named .kv is refused.\n"
    "Options may stand anywhere before \"--\".\n"
    "\n";

constexpr const char* HELP_AFTER_OPTIONS =
    "\n"
    "Keys while playing: space pauses, left and right arrows move a song position,\n"
    "up and down 16 rows, b switches between the game's version (A) and the\n"
    "tracker's (B) at the same row, q quits.\n";

constexpr OptionNote NO_AUDIO_NOTE{PLAY, "(not in this build: it has no audio output)"};
constexpr OptionNote NO_TRACKER_NOTE{TRACKER, "(not in this build: it has no libopenmpt)"};

}  // namespace

std::optional<std::string> parseCommandLine(int argc, char** argv, PlayRequest& request) {
    std::vector<std::string> words(argv + 1, argv + argc);
    OptionWords read = readOptions(kvplayOptions(), words, request);
    // Comes before the fault and the missing file are looked at, so that asking for help or the
    // version succeeds without a file name.
    if (answersFirst(read, request)) return std::nullopt;
    if (!read.fault.empty()) return read.fault;
    bool outputGiven = false;
    for (const GivenOption& option : read.options) {
        switch (option.id) {
            case OUTPUT:
                request.output = option.value;
                outputGiven = true;
                break;
            case SECONDS: request.milliseconds = option.number; break;
            case RATE: request.rate = static_cast<std::int32_t>(option.number); break;
            case START:
                request.start = StartRow{static_cast<int>(option.number), static_cast<int>(option.second)};
                request.startText = option.value;
                break;
            default: break;  // a switch, set by the table
        }
    }
    // An empty input means no file so far, which is why an empty operand is refused here: stored,
    // it would look like none given.
    for (const std::string& operand : read.operands) {
        if (!request.input.empty()) return std::string("only one file at a time");
        if (operand.empty()) return std::string("an empty file name");
        request.input = operand;
    }
    if (request.input.empty()) return std::string("no file given");
    // The combinations wait until the words have been read, since --tracker may stand before
    // --play.
    if (request.play && outputGiven) return std::string("--play writes no WAV file; leave out -o");
    if (request.tracker && !request.play) return std::string("--tracker plays through the sound device; add --play");
    if (!outputGiven) request.output = defaultOutputName(request.input);
    return std::nullopt;
}

// The folder stays in the result, and its letters count too: "TUNE.MOD" gives "TUNE.WAV", but
// "music/TUNE.MOD" gives "music/TUNE.wav". The old extension has no say.
std::string defaultOutputName(const std::string& input, PathStyle style) {
    std::string stem = input.substr(0, extensionStart(input, style));
    // std::islower is undefined for a negative char, hence the unsigned parameter for bytes above
    // 127.
    bool hasLower = std::any_of(stem.begin(), stem.end(),
                                [](unsigned char c) { return std::islower(c) != 0; });
    return stem + (hasLower || stem.empty() ? ".wav" : ".WAV");
}

// A file called just ".kv" does not count, as extensionStart takes its dot for a hidden file's.
bool namedLikeKv(const std::string& input) {
    std::size_t at = extensionStart(input);
    return toLowerAscii(input.substr(at)) == ".kv";
}

// The checks go from the position to the row, because rows can be indexed only once the position
// is known to be inside it. With 21 rows played at position 5, a start of 5:40 fails with "rows 0
// to 20" and 5:20 passes.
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

std::span<const OptionSpec<PlayRequest>> kvplayOptions() { return OPTIONS; }

// An option this build cannot serve stays in the list with a note, and the parser still takes it;
// the refusal comes from playLive.
std::string kvplayHelp(bool audioOutputBuiltIn, bool trackerBuiltIn) {
    std::vector<OptionNote> notes;
    if (!audioOutputBuiltIn) notes.push_back(NO_AUDIO_NOTE);
    if (!trackerBuiltIn) notes.push_back(NO_TRACKER_NOTE);
    return HELP_BEFORE_OPTIONS + optionHelp(kvplayOptions(), HELP_COLUMN, notes) + HELP_AFTER_OPTIONS;
}
