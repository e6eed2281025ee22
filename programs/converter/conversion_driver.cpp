#include "converter/conversion_driver.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

#include "common/ascii_case.h"
#include "common/conversion_error.h"
#include "core/convert_module.h"
#include "converter/command_line.h"
#include "report/adapt_report.h"
#include "report/module_messages.h"
#include "converter/progress_line.h"
#include "converter/target_check.h"
#include "options/option_table.h"
#include "platform/console.h"
#include "platform/fd_streams.h"
#include "platform/files.h"
#include "platform/output_target.h"
#include "platform/path_names.h"
#include "platform/platform_error.h"
#include "platform/shown_name.h"
#include "platform/signal_cleanup.h"
#include "platform/staged_file.h"

#ifndef KAVRIN_VERSION
#define KAVRIN_VERSION "unknown"
#endif

namespace {

constexpr const char* BANNER[] = {"MOD to KV converter", "Written by Orvin Kastell and Jarl Emmerick", ""};
constexpr const char* EACH_HINT = "kavrin: use --each FILE... to convert each module to its own KV file";

enum class Outcome { Converted, Declined, Failed };

constexpr const char* IS_EMPTY = "is empty";
constexpr const char* CANNOT_BE_READ = "cannot be read: ";
constexpr const char* IS_KV_ALREADY = "is a KV file already";
constexpr const char* STRICT_REFUSAL = "damaged, not converted (--strict)";

// The targets this run has written, by folder and by name regardless of letter case, and
// the source each was written from: --each never writes one target twice.
struct WrittenTarget {
    std::uint64_t folderDevice = 0;
    std::uint64_t folderInode = 0;
    std::string name;  // lower case

    auto operator<=>(const WrittenTarget&) const = default;
};
using WrittenTargets = std::map<WrittenTarget, std::string>;

std::optional<WrittenTarget> writtenTargetOf(const std::string& path) {
    std::string folder = folderOf(path);
    FileStatus status = statPath(folder, folder);
    if (!status.exists) return std::nullopt;
    return WrittenTarget{static_cast<std::uint64_t>(status.device), static_cast<std::uint64_t>(status.inode),
                         toLowerAscii(baseName(path))};
}

// A console that cannot be written or read fails every later conversion too. Input that
// has ended at a question under --each is said of the file asked about: that file is not
// converted and the run goes on, asking no more of the input than it asked before.
bool isConsoleFailure(const PlatformError& error) {
    return error.name() == STANDARD_OUTPUT_NAME || error.name() == STANDARD_INPUT_NAME;
}

ConversionNotes convertToStaged(ModSource& source, const ModuleCheck& check, StagedFile& staged,
                                const FileNames& names, const std::string& sourceName, ProgressSink progress,
                                ConvertOptions convertOptions, TranslationFacts* facts) {
    FdStream stream{staged.fd()};
    KvSink sink = KvSink::toWriter(writerOf(stream));
    try {
        return convertModule(source, check.header, sink, progress, convertOptions, facts);
    } catch (const ConversionError& error) {
        throw PlatformError(error.side() == ErrorSide::Target ? names.typedTarget : sourceName, error.what());
    }
}

// What the notes say: counted from what the conversion kept of its translation, or under
// --adapt from the source read again while it is open.
ModuleAnalysis analyzeSource(ModSource& source, const ModuleCheck& check, const std::string& sourceName,
                             bool adapt, const TranslationFacts* facts) {
    try {
        ModuleAnalysis analysis = analyzeModule(source, check.header, facts);
        if (adapt) adaptAnalysis(analysis, source, check.header);
        return analysis;
    } catch (const ConversionError& error) {
        throw PlatformError(sourceName, error.what());
    }
}

// The source opened for reading, or why "File not found." is to be said of it.
std::optional<std::string> openSource(const std::string& path, const std::string& name, FileHandle& file) {
    try {
        FileStatus found = statPath(path, name);
        if (!found.exists) return NO_SUCH_FILE;
        if (found.isDirectory) return IS_A_FOLDER;
        if (!found.isRegular) return NOT_REGULAR_FILE;
        if (found.size == 0) return IS_EMPTY;
        file = openRegularFile(path, name);
    } catch (const PlatformError& error) {
        return CANNOT_BE_READ + std::string(error.what());
    }
    return std::nullopt;
}

bool isKvFile(const std::string& path, const std::string& name) {
    std::vector<std::uint8_t> start = readFileStart(path, name, FORMAT_PROBE_SIZE);
    return formatOfFileStart(start.data(), start.size()) == FileFormat::Kv;
}

Outcome convertOne(Console& console, const FileNames& given, const Options& options,
                   const std::vector<std::string>& targetWords, WrittenTargets& written) {
    FileNames names = given;
    std::string sourcePath = resolvePath(names.typedSource);
    FileHandle sourceFile;
    if (std::optional<std::string> missing = openSource(sourcePath, names.typedSource, sourceFile)) {
        reportText(FILE_NOT_FOUND);
        reportError(names.typedSource, *missing);
        return Outcome::Failed;
    }
    // Found, perhaps in another letter case than typed ("kavrin naive" reading NAIVE.MOD):
    // every later line names it as it is on disk, as the hint to kvinfo --mod does. The
    // target keeps the spelling typed.
    const std::string& sourceName = sourcePath;
    FileStatus source = sourceFile.status();

    FdStream sourceStream{sourceFile.fd()};
    ModSource modSource = ModSource::fromReader(readerOf(sourceStream), source.size);
    ModuleCheck check;
    try {
        check = checkModule(modSource);
    } catch (const ConversionError& error) {
        throw PlatformError(sourceName, error.what());
    }
    if (check.verdict == ModuleCheck::Verdict::NotAMod) {
        reportText(NOT_A_MOD);
        reportError(sourceName, isKvFile(sourcePath, sourceName) ? IS_KV_ALREADY
                                                                               : foundInsteadOfTag(check, source.size));
        return Outcome::Failed;
    }
    // Refused from its header alone: no target is looked at, let alone created.
    if (check.verdict == ModuleCheck::Verdict::Refused) throw PlatformError(sourceName, check.reason);
    if (options.positions) {
        if (std::optional<std::string> wrong = keepPositions(check.header, *options.positions)) {
            throw PlatformError(sourceName, "--positions " + std::to_string(options.positions->first) + "-" +
                                                       std::to_string(options.positions->last) + ": " + *wrong);
        }
    }
    ConversionNotes known = headerNotes(check.header, source.size);
    if (options.strict && known.damaged()) {
        for (const std::string& line : damageLines(known)) reportError(sourceName, line);
        reportError(sourceName, STRICT_REFUSAL);
        return Outcome::Failed;
    }

    // A typed target that names a folder receives the default target inside it, as cp does.
    if (!targetWords.empty() && statPath(resolvePath(names.typedTarget), names.typedTarget).isDirectory) {
        names = insideFolder(names);
    }
    std::optional<WrittenTarget> targetKey = writtenTargetOf(resolvePath(names.typedTarget));
    if (targetKey) {
        if (auto earlier = written.find(*targetKey); earlier != written.end()) {
            reportError(sourceName, "would replace " + shownName(names.typedTarget) + ", written from " +
                                               shownName(earlier->second) + " in this run");
            return Outcome::Failed;
        }
    }

    std::string converting = "Converting " + shownName(names.source) + " to " + shownName(names.target);
    // In a batch the question alone would not say which file it is about.
    TargetQuestion question;
    if (options.each) question = TargetQuestion{converting, names.typedTarget};
    std::optional<std::string> targetPath =
        prepareTarget(console, names, source, options.force, targetWords, question);
    if (!targetPath) return Outcome::Declined;
    StagedFile staged = StagedFile::create(*targetPath, names.typedTarget);

    std::optional<ProgressLine> progress;
    ProgressSink progressSink;
    if (!options.quiet && !question.nameLineShown) console.writeLine(converting);
    // With --each the log keeps one line per file: the count at the end says how it went.
    if (!options.quiet && !options.each) {
        progress.emplace(console);
        progress->place(source.size);
        progressSink = progress->sink();
    }
    // The notes are counted from the translation itself (--quiet prints none; --adapt's
    // translation is another).
    TranslationFacts facts;
    bool keepFacts = !options.quiet && !options.adapt;
    ConversionNotes notes = convertToStaged(modSource, check, staged, names, sourceName, progressSink,
                                            ConvertOptions{options.adapt}, keepFacts ? &facts : nullptr);
    std::optional<ModuleAnalysis> analysis;
    if (!options.quiet) {
        analysis = analyzeSource(modSource, check, sourceName, options.adapt, keepFacts ? &facts : nullptr);
    }
    confirmTarget(*targetPath, names.typedTarget, source);
    staged.commit();
    if (targetKey) written[*targetKey] = sourceName;
    if (progress) progress->drawComplete();
    sourceFile.close();
    // Damage is a warning and is said even under --quiet; what the game plays differently
    // is not.
    for (const std::string& line : warningLines(notes)) reportError(sourceName, line);
    if (!options.quiet) {
        for (const std::string& line : changeNoteLines(*analysis, shellWord(sourcePath))) {
            reportError(sourceName, line);
        }
    }
    return Outcome::Converted;
}

// One conversion, its failure reported. A failing console ends the whole run.
Outcome convertReporting(Console& console, const FileNames& names, const Options& options,
                         const std::vector<std::string>& targetWords, WrittenTargets& written) {
    try {
        return convertOne(console, names, options, targetWords, written);
    } catch (const PlatformError& error) {
        if (isConsoleFailure(error)) throw;
        reportError(error.name(), error.what());
        std::string reason = error.what();
        if (!options.each && (reason == MODULE_TARGET || reason == MODULE_WORDS_TARGET)) reportText(EACH_HINT);
        return Outcome::Failed;
    }
}

std::string countLine(int converted, int failed, int declined) {
    std::string line = std::to_string(converted) + " converted, " + std::to_string(failed) + " failed";
    if (declined > 0) line += ", " + std::to_string(declined) + " not replaced";
    return line;
}

int runSteps(Console& console, const CommandLine& line) {
    // These print their own text alone; a wrong line is said before any banner, which
    // belongs to a run that goes on.
    switch (line.request) {
        case CommandLine::Request::Version:
            console.writeLine(std::string("kavrin ") + KAVRIN_VERSION);
            return EXIT_SUCCESS;
        case CommandLine::Request::Help:
            printUsage(console);
            for (const std::string& text : kavrinHelpLines()) console.writeLine(text);
            return EXIT_SUCCESS;
        case CommandLine::Request::Wrong:
            reportUsageFault(line.fault);
            return EXIT_FAILURE;
        default:
            break;
    }
    const Options& options = line.options;
    if (!options.quiet) {
        for (const char* text : BANNER) console.writeLine(text);
    }
    if (line.request == CommandLine::Request::Usage) {
        printUsage(console);
        return EXIT_SUCCESS;
    }
    int converted = 0, failed = 0, declined = 0;
    WrittenTargets written;
    for (const FileNames& names : line.conversions) {
        switch (convertReporting(console, names, options, line.targetWords, written)) {
            case Outcome::Converted: ++converted; break;
            case Outcome::Declined: ++declined; break;
            case Outcome::Failed: ++failed; break;
        }
    }
    if (options.each && !options.quiet) console.writeLine(countLine(converted, failed, declined));
    return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

void printUsage(Console& console) {
    console.writeLine("Correct syntax: ");
    console.writeLine("KAVRIN sourcename<.ext> <targetname.ext>");
    console.writeLine("If no target name is entered, KV extension is put on source name, if no");
    console.writeLine("extension is on the source name, it assumes an extension of MOD.");
}

int runConversion(const std::vector<std::string>& words) {
    installSignalCleanup();
    Console console;
    try {
        return runSteps(console, parseCommandLine(words));
    } catch (const PlatformError& error) {
        // A reader that has gone (| head) wants no more: end as a closed pipe ends a program.
        if (isBrokenPipe(error)) endOfBrokenPipe();
        reportError(error.name(), error.what());
        return EXIT_FAILURE;
    }
}
