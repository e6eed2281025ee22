// kvinfo: shows what KV files hold, and what converting MOD modules would drop.
#include <algorithm>
#include <string>
#include <string_view>
#include <unistd.h>

#include "kvformat/kv_format.h"
#include "kvinfo/command_line.h"
#include "kvinfo/kv_dump.h"
#include "kvinfo/pattern_grid.h"
#include "kvinfo/text_style.h"
#include "kvread/kv_reader.h"
#include "options/option_table.h"
#include "platform/bounded_read.h"
#include "platform/console.h"
#include "platform/output_target.h"
#include "platform/platform_error.h"
#include "platform/shown_name.h"
#include "report/json_writer.h"
#include "report/kv_summary.h"
#include "report/mod_report.h"
#include "report/text_format.h"

namespace {

// These values must agree with ModReport::status, which reportModule sets to 0, 1 or 2 and
// showModule passes on unchanged.
constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 1;  // also a module the converter refuses
constexpr int EXIT_DROPS = 2;  // --mod: the conversion would lose something

// Of several files, the status of the worst: an error before a loss before nothing.
int worse(int a, int b) {
    // Ranks are needed because the numbers don't follow severity: EXIT_DROPS is 2 and EXIT_ERROR
    // is 1. For worse(2, 1) the ranks are 1 and 2, so the result is 1, where a plain maximum would
    // report only a loss.
    auto rank = [](int status) { return status == EXIT_ERROR ? 2 : status == EXIT_DROPS ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}

// One file's outcome: what goes to standard output, set apart from the output of the files
// before it by an empty line, or the error for standard error, and for --json the file's
// object.
class FileRun {
public:
    // `shownBefore`: whether an earlier file has written to standard output.
    FileRun(const Request& request, const std::string& name, const TextStyle& style, JsonWriter* json,
            bool& shownBefore)
        : request_(request), name_(name), style_(style), json_(json), shownBefore_(shownBefore) {}

    int run() {
        if (json_ != nullptr) {
            json_->beginObject();
            json_->nameField("name", name_);
        }
        int status = EXIT_ERROR;
        bool modMode = request_.mode == Request::Mode::Mod;
        try {
            // A module's report reads only its header and patterns: the sample data, nine
            // tenths of a large module, is never read into memory.
            InputFile input = modMode ? readBoundedFile(name_, largestConvertibleModule(), MOD_REPORT_BYTES)
                                      : readBoundedFile(name_, MAX_KV_FILE_SIZE);
            // What the bytes are, whatever was asked of them: a module given without --mod
            // is named as one.
            if (json_ != nullptr) jsonKind(kindOf(input));
            status = modMode ? showModule(input) : showKvFile(input);
        } catch (const PlatformError& error) {
            if (error.name() == STANDARD_OUTPUT_NAME) throw;
            if (json_ != nullptr && !kindWritten_) jsonKind(nullptr);  // not read
            status = fail(error.what());
        } catch (const std::bad_alloc&) {
            status = fail("out of memory");
        }
        if (json_ != nullptr) json_->endObject();
        return status;
    }

private:
    void show(std::string_view text) {
        // The empty line comes before the first piece of this file only: `shown_` stops it between
        // later pieces, such as the patterns of a dump. A file that fails without showing anything
        // adds no empty line.
        if (!shown_ && shownBefore_) writeOut("\n");
        shown_ = shownBefore_ = true;
        writeOut(text);
    }

    static const char* kindOf(const InputFile& input) {
        return formatWord(formatOfFileStart(input.bytes.data(), input.bytes.size()));
    }

    // A null `kind` writes a JSON null, so that the key is there for a file that could not be
    // read.
    void jsonKind(const char* kind) {
        json_->key("kind");
        if (kind != nullptr) json_->value(kind);
        else json_->null();
        kindWritten_ = true;
    }

    // The error of this file, on standard error and, for --json, as the file's status and error.
    int fail(const std::string& reason) {
        reportError(name_, reason);
        // If something fails after the status was written, such as running out of memory while
        // describing the file, the two keys must not appear twice in the object.
        if (json_ != nullptr && !errorWritten_) jsonStatus(EXIT_ERROR, &reason);
        return EXIT_ERROR;
    }

    void jsonStatus(int status, const std::string* error) {
        json_->key("status");
        json_->value(status);
        json_->key("error");
        if (error != nullptr) json_->value(*error);
        else json_->null();
        errorWritten_ = true;
    }

    int showKvFile(const InputFile& input) {
        // This has to come before parsing, since the bytes of a longer file are cut off at the
        // limit.
        if (input.longer) {
            return fail(format("longer than %lld bytes, the most a KV file can hold",
                               static_cast<long long>(MAX_KV_FILE_SIZE)));
        }
        std::variant<KvFile, KvFault> result = readKvFile(input.bytes);
        // The format is looked at only once parsing has failed, to give a module a more useful
        // message than a fault at some offset.
        if (std::holds_alternative<KvFault>(result) &&
            formatOfFileStart(input.bytes.data(), input.bytes.size()) == FileFormat::Module) {
            return fail("is a MOD module; kvinfo --mod " + shellWord(name_) + " shows what its conversion changes");
        }
        if (const KvFault* fault = std::get_if<KvFault>(&result)) {
            std::string reason = "not a valid KV file: " + faultText(*fault);
            // Called for what it writes, not for its result: the status and error members go into
            // the object first, and "fault" follows them.
            fail(reason);
            if (json_ != nullptr) {
                json_->key("fault");
                json_->beginObject();
                json_->key("offset");
                json_->value(fault->offset);
                json_->key("expected");
                json_->value(fault->expected);
                json_->endObject();
            }
            return EXIT_ERROR;
        }
        const KvFile& file = std::get<KvFile>(result);
        switch (request_.mode) {
            case Request::Mode::Pattern: return showPattern(file);
            case Request::Mode::Dump:
                // The file's name heads its dump only when several files were asked for.
                if (request_.files.size() > 1) show("==> " + shownName(name_) + " <==\n");
                show(dumpFileStart(file));
                // Each piece is written as soon as it is made, so the dump of a large file is
                // never held whole in memory.
                for (const KvPatternChunk& pattern : file.patterns) show(dumpPattern(pattern));
                for (const KvSampleChunk& sample : file.samples) show(dumpSample(sample));
                show(dumpFileEnd(file));
                return EXIT_OK;
            default: break;
        }
        if (json_ != nullptr) {
            jsonStatus(EXIT_OK, nullptr);
            writeKvJson(*json_, file);
        } else {
            show(describeKvFile(shownName(name_), file, style_));
        }
        return EXIT_OK;
    }

    int showPattern(const KvFile& file) {
        for (const KvPatternChunk& pattern : file.patterns) {
            if (pattern.number == request_.pattern) {
                show(drawPatternGrid(shownName(name_), pattern, style_));
                return EXIT_OK;
            }
        }
        std::string held = file.patterns.empty()
                               ? "it holds no pattern"
                               : format("it holds patterns 0 to %zu", file.patterns.size() - 1);
        return fail(format("no pattern %d: %s", request_.pattern, held.c_str()));
    }

    // Status 2 for a module that converts with changes, as --fail-on counts them.
    int gateStatus(const ModReport& report) const {
        if (report.status != EXIT_DROPS) return report.status;
        switch (request_.failOn) {
            case Request::FailOn::None: return EXIT_OK;
            case Request::FailOn::Heard:
                return std::any_of(report.losses.begin(), report.losses.end(),
                                   [](const Loss& loss) { return !loss.slight; })
                           ? EXIT_DROPS
                           : EXIT_OK;
            case Request::FailOn::Any: break;
        }
        return EXIT_DROPS;
    }

    int showModule(const InputFile& input) {
        ModReport report =
            reportModule(shownName(name_), input.bytes, input.length, input.longer, style_, request_.adapt);
        if (report.verdict == ModReport::Verdict::NotAMod) {
            if (formatOfFileStart(input.bytes.data(), input.bytes.size()) == FileFormat::Kv) {
                return fail("is a KV file; kvinfo " + shellWord(name_) + " shows what it holds");
            }
            reportError(name_, report.reason);
        }
        report.status = gateStatus(report);
        if (json_ != nullptr) {
            writeModJson(*json_, report);
            errorWritten_ = true;
        } else if (report.verdict != ModReport::Verdict::NotAMod) {
            show(report.text);
        }
        return report.status;
    }

    // The references belong to main and must outlive this object, which main creates for a single
    // call of run().
    const Request& request_;
    const std::string& name_;
    const TextStyle& style_;
    // Null unless --json was given; the tests of this pointer choose between text and JSON.
    JsonWriter* json_;
    bool& shownBefore_;
    bool shown_ = false;
    bool errorWritten_ = false;
    bool kindWritten_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    startProgram("kvinfo", argc, argv);
    Request request;
    std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (std::optional<std::string> reason = parseCommandLine(arguments, request)) {
        reportUsageFault(*reason);
        return EXIT_ERROR;
    }
    TextStyle style = styleForStandardOutput();
    try {
        switch (request.mode) {
            case Request::Mode::Help: writeOut(kvinfoHelp()); return EXIT_OK;
            case Request::Mode::Version:
                writeOut(std::string("kvinfo ") + KAVRIN_VERSION + "\n");
                return EXIT_OK;
            default: break;
        }
        int worst = EXIT_OK;
        JsonWriter json;
        JsonWriter* jsonOut = request.json ? &json : nullptr;
        if (jsonOut != nullptr) {
            json.beginObject();
            json.key("files");
            json.beginArray();
        }
        bool shownBefore = false;
        for (const std::string& name : request.files) {
            worst = worse(worst, FileRun(request, name, style, jsonOut, shownBefore).run());
        }
        if (jsonOut != nullptr) {
            json.endArray();
            json.endObject();
            writeOut(json.text());
        }
        return worst;
    } catch (const PlatformError& error) {
        // A reader that has gone (| head) wants no more: end as a closed pipe ends a program.
        if (isBrokenPipe(error)) endOfBrokenPipe();
        reportError(error.name(), error.what());
        return EXIT_ERROR;
    }
}
