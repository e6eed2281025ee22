/*
 * Turns kvinfo's arguments into a Request, with one option table behind both the parsing and the
 * help text. The plain switches reach the request through the table's member pointers, while the
 * options that pick a mode or carry a value come back from readOptions as a list and are applied
 * here. Combinations are checked only after that, when the mode is settled.
 */
#include "kvinfo/command_line.h"


#include "kvformat/kv_format.h"
#include "options/option_table.h"

namespace {

// Each id ties a table entry to its case in parseCommandLine; JSON and ADAPT need no case, as
// their entries point at a Request member.
enum Option { JSON, PATTERN, DUMP, MOD, FAIL_ON, ADAPT };

// --pattern, --dump and --mod each pick what kvinfo does.
constexpr int MODE_GROUP = 1;

// In the order of --fail-on's value name.
constexpr Request::FailOn FAIL_ON_CHOICES[] = {Request::FailOn::Heard, Request::FailOn::Any, Request::FailOn::None};

constexpr OptionSpec<Request> OPTIONS[] = {
    {{JSON, "json", 0, "", "one JSON document for all files, with the summary or --mod"}, &Request::json},
    {{PATTERN, "pattern", 0, "N", "show pattern N (0 to 255) as a grid",
      {.form = ValueForm::Number, .low = 0, .high = MAX_PATTERN_CHUNKS - 1,
       .wrong = "{option} needs a pattern number 0..255, not {value}"},
      MODE_GROUP}},
    {{DUMP, "dump", 0, "", "the whole file as stable text, for diffs", {}, MODE_GROUP}},
    {{MOD, "mod", 0, "", "judge each module and list what converting it would change", {}, MODE_GROUP}},
    {{FAIL_ON, "fail-on", 0, "heard|any|none",
      "with --mod, which changes end with status 2: those heard,\n"
      "any (the default) or none",
      {.form = ValueForm::Choice, .wrong = "{option} takes heard, any or none, not {value}"}}},
    {{ADAPT, "adapt", 0, "", "with --mod, what kavrin --adapt's conversion still changes"}, &Request::adapt},
    {HELP_SPELLING},
    {VERSION_SPELLING},
};

constexpr std::size_t HELP_COLUMN = 20;

constexpr const char* FORMS =
    "usage: kvinfo [--json] FILE.KV...          check KV files and summarise them\n"
    "       kvinfo --pattern N FILE.KV...      show pattern N as a grid\n"
    "       kvinfo --dump FILE.KV...           the whole file as text, for diffs\n"
    "       kvinfo --mod [--json] [--fail-on heard|any|none] FILE.MOD...\n"
    "                                          list what converting would drop\n"
    "       kvinfo --mod --adapt FILE.MOD...   ... what kavrin --adapt still changes\n"
    "       kvinfo --help | --version          (-h, -V)\n"
    "Options may stand anywhere before \"--\"; --pattern=N is --pattern N.\n";

const char* modeOption(Request::Mode mode) {
    switch (mode) {
        case Request::Mode::Pattern: return "--pattern";
        case Request::Mode::Dump: return "--dump";
        case Request::Mode::Mod: return "--mod";
        default: return "";
    }
}

}  // namespace

std::optional<std::string> parseCommandLine(std::span<char* const> arguments, Request& request) {
    std::vector<std::string> words(arguments.begin(), arguments.end());
    OptionWords read = readOptions(kvinfoOptions(), words, request);
    // This comes before the fault and the file check, so a request answered first succeeds even
    // when the line also has a fault or names no file.
    if (answersFirst(read, request)) return std::nullopt;
    if (!read.fault.empty()) return read.fault;
    // failOn starts as Any, so its value cannot tell whether the option was typed; with this flag
    // "--fail-on any" without --mod is refused too.
    bool failOnGiven = false;
    for (const GivenOption& option : read.options) {
        switch (option.id) {
            case PATTERN:
                request.mode = Request::Mode::Pattern;
                request.pattern = static_cast<int>(option.number);
                break;
            case DUMP: request.mode = Request::Mode::Dump; break;
            case MOD: request.mode = Request::Mode::Mod; break;
            case FAIL_ON:
                // For a choice, number is the position in heard|any|none: "none" gives 2, hence
                // FailOn::None. Reordering one list means reordering the other.
                request.failOn = FAIL_ON_CHOICES[option.number];
                failOnGiven = true;
                break;
            default: break;  // a switch, set by the table
        }
    }
    request.files = std::move(read.operands);
    // Checked after the loop, since --json may stand before or after the option that picks the
    // mode.
    if (request.json && request.mode != Request::Mode::Summary && request.mode != Request::Mode::Mod) {
        return std::string("--json goes with the summary and --mod, not with ") + modeOption(request.mode);
    }
    if (failOnGiven && request.mode != Request::Mode::Mod) return std::string("--fail-on goes with --mod");
    if (request.adapt && request.mode != Request::Mode::Mod) return std::string("--adapt goes with --mod");
    // This check is last, so a wrong combination is reported even when no file is named.
    if (request.files.empty()) return std::string("no file given");
    return std::nullopt;
}

std::span<const OptionSpec<Request>> kvinfoOptions() { return OPTIONS; }

std::string kvinfoHelp() { return std::string(FORMS) + "\n" + optionHelp(kvinfoOptions(), HELP_COLUMN); }
