/*
 * Runs the parsed command line to an exit status. runSteps answers the version, usage, help and
 * wrong-word requests itself, and otherwise passes each pair of names through convertReporting to
 * convertOne. There the source is checked first, then the target; the output goes to a staged file
 * that is committed last. Failures travel as PlatformError: convertReporting reports one and lets
 * the loop go on, unless the console itself failed, which ends the run in runConversion.
 */
#include "kavrin/conversion_driver.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "common/conversion_error.h"
#include "core/convert_module.h"
#include "kavrin/command_line.h"
#include "kavrin/module_messages.h"
#include "kavrin/progress_line.h"
#include "kavrin/target_check.h"
#include "options/option_table.h"
#include "platform/console.h"
#include "platform/fd_streams.h"
#include "platform/files.h"
#include "platform/platform_error.h"
#include "platform/shown_name.h"
#include "platform/signal_cleanup.h"
#include "platform/staged_file.h"

#ifndef KAVRIN_VERSION
#define KAVRIN_VERSION "unknown"
#endif

namespace {

constexpr const char* BANNER[] = {"MOD to KV converter", "Written by Orvin Kastell and Jarl Emmerick", ""};
constexpr const char* FILE_NOT_FOUND = "File not found.";
constexpr const char* NOT_A_MOD = "File not a reconizeable MOD file";  // spelled as users know it
constexpr const char* EACH_HINT = "kavrin: use --each FILE... to convert each module to its own KV file";

constexpr const char* OPTIONS_TEXT[] = {
    "",
    "Usage: kavrin [OPTION]... SOURCE [TARGET]",
    "  or:  kavrin [OPTION]... --each FILE...",
    "Options may stand anywhere before \"--\". The source is the whole first word",
    "that is no option, blanks included; the words after it, joined with single",
    "blanks, are the target. Only a name's last part (after the last \"/\") gets",
    "the default extensions, so a target lands beside its source. Names are found",
    "without regard to letter case.",
    "",
    "  -f, --force    replace an existing target without asking",
    "  -q, --quiet    no banner, no Converting line, no progress and no notes",
    "                 on the module; errors still go to standard error",
    "      --each     convert every FILE to its default target, then count them",
    "  -h, --help     show this text and stop",
    "  -V, --version  show the version and stop",
    "      --         end of the options: a name beginning with \"-\" may follow",
    "",
    "The KV file is written beside the target and takes its place only when",
    "complete: a failure or an interrupt leaves an existing target as it was.",
    "A target that holds a MOD module, or is a folder, device or FIFO, is",
    "never replaced.",
    "",
    "Exit status: 0 converted (also an overwrite declined), 1 not converted,",
    "128+N ended by signal N.",
};

// Declined is kept apart from Failed because it must not change the exit status.
enum class Outcome { Converted, Declined, Failed };

struct Options {
    bool force = false;
    bool quiet = false;
    bool each = false;
};

// A console that cannot be written or read fails every later conversion too.
bool isConsoleFailure(const PlatformError& error) {
    return error.name() == STANDARD_OUTPUT_NAME || error.name() == STANDARD_INPUT_NAME;
}

// The program's own texts for a source it cannot take. Alone, as they always were; with
// --each, after the file's name so that the user knows which one.
void reportStop(const Options& options, const FileNames& names, const char* text) {
    if (options.each) {
        reportError(names.typedSource, text);
    } else {
        reportText(text);
    }
}

// The sink writes straight to the staged file's descriptor; committing stays with the caller. A
// ConversionError knows only its side, so it is rethrown as a PlatformError under the name of that
// side's file, the one type the callers catch.
ConversionNotes convertToStaged(ModSource& source, const ModuleCheck& check, StagedFile& staged,
                                const FileNames& names, ProgressSink progress) {
    FdStream stream{staged.fd()};
    KvSink sink = KvSink::toWriter(writerOf(stream));
    try {
        return convertModule(source, check.header, sink, progress);
    } catch (const ConversionError& error) {
        throw PlatformError(error.side() == ErrorSide::Target ? names.typedTarget : names.typedSource, error.what());
    }
}

Outcome convertOne(Console& console, const FileNames& names, const Options& options,
                   const std::vector<std::string>& targetWords) {
    std::string sourcePath = resolvePath(names.typedSource);
    FileStatus found = statPath(sourcePath, names.typedSource);
    if (found.exists && found.isDirectory) throw PlatformError(names.typedSource, EISDIR);
    // A missing and an empty source get the same text, so no later step sees a file that had no
    // bytes here.
    if (!found.exists || found.size == 0) {
        reportStop(options, names, FILE_NOT_FOUND);
        return Outcome::Failed;
    }
    FileHandle sourceFile = openRegularFile(sourcePath, names.typedSource);
    // Taken from the open handle, not from the earlier look at the name: the size and the identity
    // used from here on belong to the file actually read, even if the name has since come to mean
    // another.
    FileStatus source = sourceFile.status();

    FdStream sourceStream{sourceFile.fd()};
    ModSource modSource = ModSource::fromReader(readerOf(sourceStream), source.size);
    ModuleCheck check;
    try {
        check = checkModule(modSource);
    } catch (const ConversionError& error) {
        // Only the source has been touched so far, so the error needs no look at its side.
        throw PlatformError(names.typedSource, error.what());
    }
    if (check.verdict == ModuleCheck::Verdict::NotAMod) {
        reportStop(options, names, NOT_A_MOD);
        reportError(names.typedSource, foundInsteadOfTag(check, source.size));
        return Outcome::Failed;
    }
    // Refused from its header alone: no target is looked at, let alone created.
    if (check.verdict == ModuleCheck::Verdict::Refused) throw PlatformError(names.typedSource, check.reason);

    // Asked before the staged file is created and before the "Converting" line, so a declined
    // overwrite leaves neither behind.
    std::optional<std::string> targetPath = prepareTarget(console, names, source, options.force, targetWords);
    if (!targetPath) return Outcome::Declined;
    // Created for the path prepareTarget returned, which may lead through a symbolic link; the
    // typed name serves only for messages.
    StagedFile staged = StagedFile::create(*targetPath, names.typedTarget);

    // Declared outside the block below because the sink holds a bare pointer to it during the
    // whole conversion. When it stays empty, the conversion gets a default sink.
    std::optional<ProgressLine> progress;
    ProgressSink progressSink;
    if (!options.quiet) {
        console.writeLine("Converting " + shownName(names.source) + " to " + shownName(names.target));
    }
    // With --each the log keeps one line per file: the count at the end says how it went.
    if (!options.quiet && !options.each) {
        progress.emplace(console);
        progress->place(source.size);
        progressSink = progress->sink();
    }
    ConversionNotes notes = convertToStaged(modSource, check, staged, names, progressSink);
    // The conversion may have run for long, so the target's name is checked once more directly
    // before the commit. If it has become the source or a folder meanwhile, this throws and the
    // commit is never reached.
    confirmTarget(*targetPath, names.typedTarget, source);
    staged.commit();
    // Drawn only after the commit, so a run that fails in the last check or in the commit never
    // claims 100 %.
    if (progress) progress->drawComplete();
    sourceFile.close();
    if (!options.quiet) {
        // Notes go out through reportError although the conversion succeeded; the outcome stays
        // Converted.
        for (const std::string& line : conversionNoteLines(notes, shellWord(sourcePath))) {
            reportError(names.typedSource, line);
        }
    }
    return Outcome::Converted;
}

// One conversion, its failure reported. A failing console ends the whole run.
Outcome convertReporting(Console& console, const FileNames& names, const Options& options,
                         const std::vector<std::string>& targetWords) {
    try {
        return convertOne(console, names, options, targetWords);
    } catch (const PlatformError& error) {
        // Rethrown past the loop in runSteps: the remaining files are not tried and no count line
        // is written.
        if (isConsoleFailure(error)) throw;
        reportError(error.name(), error.what());
        std::string reason = error.what();
        // The reason is recognised by its text, so target_check must go on throwing these same
        // constants or the hint disappears. With --each the advice would be pointless.
        if (!options.each && (reason == MODULE_TARGET || reason == MODULE_WORDS_TARGET)) reportText(EACH_HINT);
        return Outcome::Failed;
    }
}

std::string countLine(int converted, int failed, int declined) {
    std::string line = std::to_string(converted) + " converted, " + std::to_string(failed) + " failed";
    // The third part appears only when needed: 3, 1, 0 gives "3 converted, 1 failed", and 3, 1, 2
    // adds ", 2 not replaced".
    if (declined > 0) line += ", " + std::to_string(declined) + " not replaced";
    return line;
}

int runSteps(Console& console, const CommandLine& line) {
    // Answered ahead of the banner, whose first two lines it prints itself below the version.
    if (line.request == CommandLine::Request::Version) {
        console.writeLine(std::string("kavrin ") + KAVRIN_VERSION);
        console.writeLine(BANNER[0]);
        console.writeLine(BANNER[1]);
        return EXIT_SUCCESS;
    }
    Options options{line.force, line.quiet, line.each};
    if (!options.quiet) {
        for (const char* text : BANNER) console.writeLine(text);
    }
    switch (line.request) {
        case CommandLine::Request::Usage:
            printUsage(console);
            return EXIT_SUCCESS;
        case CommandLine::Request::Help:
            printUsage(console);
            for (const char* text : OPTIONS_TEXT) console.writeLine(text);
            return EXIT_SUCCESS;
        case CommandLine::Request::Wrong:
            reportUsageFault(line.fault);
            return EXIT_FAILURE;
        // Only Convert arrives here, since Version has already returned.
        default:
            break;
    }
    int converted = 0, failed = 0, declined = 0;
    for (const FileNames& names : line.conversions) {
        // A failed file does not stop the loop. With --each the parser leaves targetWords empty,
        // so sharing one list between all conversions mixes nothing up.
        switch (convertReporting(console, names, options, line.targetWords)) {
            case Outcome::Converted: ++converted; break;
            case Outcome::Declined: ++declined; break;
            case Outcome::Failed: ++failed; break;
        }
    }
    if (options.each && !options.quiet) console.writeLine(countLine(converted, failed, declined));
    // Only failures count: 2 converted and 1 declined still exit with success, while 9 converted
    // and 1 failed do not.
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
    // Comes first so that the cleanup is in place before any staged file exists.
    installSignalCleanup();
    Console console;
    try {
        return runSteps(console, parseCommandLine(words));
    } catch (const PlatformError& error) {
        // Receives what convertReporting passes on, and also a PlatformError from the banner,
        // usage or count line, which are written outside its reach.
        reportError(error.name(), error.what());
        return EXIT_FAILURE;
    }
}
