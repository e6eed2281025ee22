// kvinfo: shows what a KV file holds, and what converting a MOD module would drop.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "kvinfo/input_file.h"
#include "kvinfo/kv_report.h"
#include "kvinfo/mod_report.h"
#include "kvinfo/text_format.h"
#include "kvinfo/text_style.h"
#include "kvread/kv_reader.h"
#include "platform/console.h"
#include "platform/platform_error.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;
constexpr int EXIT_DROPS = 2;  // --mod: the conversion would lose something

constexpr const char* USAGE =
    "usage: kvinfo FILE.KV               check a KV file and summarise it\n"
    "       kvinfo --pattern N FILE.KV   show pattern N as a grid\n"
    "       kvinfo --mod FILE.MOD        list what converting the module would drop\n"
    "       kvinfo --help | --version\n";

// Throws on a failed write, so that main's catch reports it under the name of standard output and
// the exit status does not claim success.
void writeOut(std::string_view text) {
    if (int error = writeAll(STDOUT_FILENO, text); error != 0) {
        throw PlatformError(STANDARD_OUTPUT_NAME, error);
    }
}

// Reports but neither throws nor exits: it returns the status, so a caller can end with return
// fail(...). An empty name leaves out the name prefix.
int fail(std::string_view name, std::string_view reason) {
    std::string line = "kvinfo: ";
    if (!name.empty()) line += std::string(name) + ": ";
    line += std::string(reason) + "\n";
    writeAll(STDERR_FILENO, line);  // nowhere left to report its failure; the status tells
    return EXIT_ERROR;
}

int usageError(std::string_view reason) {
    fail("", std::string(reason) + " (kvinfo --help shows the usage)");
    return EXIT_ERROR;
}

// The defaults describe a plain summary call. The pattern counts only in Pattern mode, and the
// file may be left unset for Help and Version, which read none.
struct Request {
    enum class Mode { Summary, Pattern, Mod, Help, Version } mode = Mode::Summary;
    int pattern = 0;
    std::string file;
};

std::optional<int> parsePatternNumber(std::string_view text) {
    // Three digits keep the value at 999 or below, so the int cannot overflow; signs and spaces
    // fail the digit check. "12" gives 1, then 1 * 10 + 2 = 12.
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Returns the reason when the command line is not one of the forms of USAGE.
std::optional<std::string> parseArguments(int argc, char** argv, Request& request) {
    bool fileGiven = false;
    for (int k = 1; k < argc; ++k) {
        std::string_view argument = argv[k];
        // Ends the parse at once: whatever follows is not looked at, and no file is required.
        if (argument == "--help") {
            request.mode = Request::Mode::Help;
            return std::nullopt;
        }
        if (argument == "--version") {
            request.mode = Request::Mode::Version;
            return std::nullopt;
        }
        if (argument == "--pattern" || argument == "--mod") {
            // The mode leaves Summary at the first of the two options, so this also refuses the
            // same one given twice.
            if (request.mode != Request::Mode::Summary) return "only one of --pattern and --mod";
            if (argument == "--mod") {
                request.mode = Request::Mode::Mod;
                continue;
            }
            if (k + 1 >= argc) return "--pattern needs a pattern number";
            // The increment consumes the number, so the loop does not take it for the file name;
            // the check above keeps the index inside the arguments.
            std::optional<int> number = parsePatternNumber(argv[++k]);
            if (!number) return "--pattern needs a pattern number 0..255, not " + std::string(argv[k]);
            request.mode = Request::Mode::Pattern;
            request.pattern = *number;
            continue;
        }
        // The size check lets a lone "-" through as a file name.
        if (argument.size() > 1 && argument[0] == '-' && argument != "--") {
            return "unknown option " + std::string(argument);
        }
        // The argument after "--" takes its place and falls through to the file handling, so a
        // name such as "-x.kv" can be given and still counts towards the limit of one file.
        if (argument == "--") {
            if (k + 1 < argc) argument = argv[++k];
            else return "no file given";
        }
        if (fileGiven) return "only one file at a time";
        request.file = std::string(argument);
        fileGiven = true;
    }
    if (!fileGiven) return "no file given";
    return std::nullopt;
}

int showKvFile(const Request& request, const TextStyle& style) {
    std::vector<std::uint8_t> bytes = readWholeFile(request.file);
    std::variant<KvFile, KvFault> result = readKvFile(bytes);
    if (const KvFault* fault = std::get_if<KvFault>(&result)) {
        return fail(request.file, format("not a valid KV file: at byte %lld (0x%llX) expected %s",
                                         static_cast<long long>(fault->offset),
                                         static_cast<unsigned long long>(fault->offset),
                                         fault->expected.c_str()));
    }
    const KvFile& file = std::get<KvFile>(result);
    if (request.mode == Request::Mode::Summary) {
        writeOut(describeKvFile(request.file, file, style));
        return EXIT_OK;
    }
    // Looked up by the number stored in the chunk, not by its position in the vector.
    for (const KvPatternChunk& pattern : file.patterns) {
        if (pattern.number == request.pattern) {
            writeOut(drawPatternGrid(pattern, style));
            return EXIT_OK;
        }
    }
    // The empty case comes first because size() - 1 would wrap round on an unsigned zero; three
    // patterns give "0 to 2".
    std::string held = file.patterns.empty()
                           ? "it holds no pattern"
                           : format("it holds patterns 0 to %zu", file.patterns.size() - 1);
    return fail(request.file, format("no pattern %d: %s", request.pattern, held.c_str()));
}

int showModule(const Request& request, const TextStyle& style) {
    std::vector<std::uint8_t> bytes = readWholeFile(request.file);
    ModReport report = reportModule(request.file, bytes, style);
    // Without the tag the report comes back with empty text, so isModule has to be tested before
    // anything is written.
    if (!report.isModule) {
        return fail(request.file, "not a MOD module: no \"M.K.\" or \"FLT4\" tag at offset 1080");
    }
    writeOut(report.text);
    // The report goes to standard output in either case; the status lets a script tell a module
    // with findings from one without.
    return report.dropsSomething ? EXIT_DROPS : EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe on standard output is a failed write to report, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    Request request;
    if (std::optional<std::string> reason = parseArguments(argc, argv, request)) {
        return usageError(*reason);
    }
    TextStyle style = TextStyle::forStandardOutput();
    try {
        switch (request.mode) {
            case Request::Mode::Help: writeOut(USAGE); return EXIT_OK;
            case Request::Mode::Version:
                writeOut(std::string("kvinfo ") + KAVRIN_VERSION + "\n");
                return EXIT_OK;
            case Request::Mode::Mod: return showModule(request, style);
            default: return showKvFile(request, style);
        }
    } catch (const PlatformError& error) {
        return fail(error.name(), error.what());
    } catch (const std::bad_alloc&) {
        // The file name may be empty here for Help and Version, and fail then leaves the prefix
        // out.
        return fail(request.file, "out of memory");
    }
}
