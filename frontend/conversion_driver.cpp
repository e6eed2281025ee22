#include "frontend/conversion_driver.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "common/conversion_error.h"
#include "core/convert_module.h"
#include "frontend/file_names.h"
#include "frontend/progress_line.h"
#include "modin/mod_reader.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/platform_error.h"

namespace {

constexpr const char* BANNER[] = {"MOD to KV converter", "Written by Orvin Kastell and Jarl Emmerick", ""};
constexpr const char* FILE_NOT_FOUND = "File not found.";
constexpr const char* NOT_A_MOD = "File not a reconizeable MOD file";  // spelled as users know it
constexpr const char* OVERWRITE_QUESTION = "File already exists, do you wish to overwrite(Y/N)?";
constexpr const char* REDO_FROM_START = "Redo from start";
constexpr const char* ALREADY_OPEN = "the file is already open as the source";
constexpr const char* INPUT_ENDED = "input ended before an answer";
constexpr const char* DANGLING_LINK = "a symbolic link to a file that does not exist";

constexpr int EXIT_STOP = 0;  // the program's own stops end like a finished conversion

constexpr char QUOTE = '"';
constexpr char COMMA = ',';

// Asks until the answer line holds one item; true for "Y".
bool askOverwrite(Console& console) {
    for (;;) {
        console.write(OVERWRITE_QUESTION);
        std::string line;
        if (!console.readLine(line)) throw PlatformError(STANDARD_INPUT_NAME, INPUT_ENDED);
        if (!console.answerEchoesLineEnd()) console.write("\n");
        OverwriteAnswer answer = parseOverwriteAnswer(line);
        if (answer != OverwriteAnswer::Redo) return answer == OverwriteAnswer::Yes;
        console.writeLine(REDO_FROM_START);
    }
}

// Opens the target as an empty file, asking before an existing one is replaced. No value
// when the user declines.
std::optional<FileHandle> prepareTarget(Console& console, const FileNames& names,
                                        const FileStatus& source) {
    std::string path = resolvePath(names.typedTarget);
    FileStatus target = statPath(path, names.target);
    if (!target.exists) {
        // A new file is never made through a link: it would land wherever the link points.
        if (isSymbolicLink(path)) throw PlatformError(names.target, DANGLING_LINK);
        return createFile(path, names.target);
    }
    // Replacing a directory is never what the user meant, so it is not even offered.
    if (target.isDirectory) throw PlatformError(names.target, EISDIR);
    if (target.size == 0) {
        FileHandle empty = openForWriting(path, names.target);
        if (empty.status().size == 0) return empty;
        // Written to since it was looked at: no longer a file to take without asking.
    }
    if (!askOverwrite(console)) return std::nullopt;
    // Linux lets an open file be deleted, so the source would vanish under the
    // conversion: refuse before anything is deleted. The name is looked at anew, since
    // the question may have waited a long time.
    if (statPath(path, names.target).sameFileAs(source)) {
        throw PlatformError(names.target, ALREADY_OPEN);
    }
    removeFile(path, names.target);
    return createFile(path, names.target);
}

// Puts on disk what the stages gave the target before a failure elsewhere. A write
// failure now is not reported: the first failure is the one the user must see.
void flushAfterFailure(KvSink& sink) {
    try {
        sink.flush();
    } catch (const ConversionError&) {
    }
}

// Runs the stages; a failure on either side leaves on disk what was written before it.
void convert(ModSource& source, const ModHeader& header, FileHandle& targetFile,
             const FileNames& names, ProgressLine& progress) {
    KvSink sink = KvSink::toFile(targetFile.fd());
    try {
        convertModule(source, header, sink, progress.sink());
    } catch (const ConversionError& error) {
        bool targetFailed = error.side() == ErrorSide::Target;
        if (!targetFailed) flushAfterFailure(sink);
        throw PlatformError(targetFailed ? names.target : names.source, error.what());
    } catch (const PlatformError&) {  // the console failed during a drawing
        flushAfterFailure(sink);
        throw;
    }
}

int runSteps(Console& console, const std::string& argumentText) {
    for (const char* line : BANNER) console.writeLine(line);

    std::optional<FileNames> names = parseCommandLine(argumentText);
    if (!names) {
        printUsage(console);
        return EXIT_STOP;
    }

    std::string sourcePath = resolvePath(names->typedSource);
    FileStatus found = statPath(sourcePath, names->source);
    if (found.exists && found.isDirectory) throw PlatformError(names->source, EISDIR);
    if (!found.exists || found.size == 0) {
        console.writeLine(FILE_NOT_FOUND);
        return EXIT_STOP;
    }
    FileHandle sourceFile = openForReading(sourcePath, names->source);
    FileStatus source = sourceFile.status();

    ModSource modSource = ModSource::fromFile(sourceFile.fd(), source.size);
    ModuleCheck check;
    try {
        check = checkModule(modSource);
    } catch (const ConversionError& error) {
        throw PlatformError(names->source, error.what());
    }
    if (check.verdict == ModuleCheck::Verdict::NotAMod) {
        console.writeLine(NOT_A_MOD);
        return EXIT_STOP;
    }
    if (check.verdict == ModuleCheck::Verdict::Refused) throw PlatformError(names->source, check.reason);

    std::optional<FileHandle> targetFile = prepareTarget(console, *names, source);
    if (!targetFile) return EXIT_STOP;

    console.writeLine("Converting " + names->source + " to " + names->target);
    ProgressLine progress(console);
    progress.place(source.size);
    convert(modSource, check.header, *targetFile, *names, progress);
    progress.drawComplete();
    targetFile->close();
    sourceFile.close();
    return EXIT_SUCCESS;
}

}  // namespace

OverwriteAnswer parseOverwriteAnswer(std::string_view line) {
    std::size_t start = line.find_first_not_of(" \t");
    std::string_view rest = (start == std::string_view::npos) ? std::string_view() : line.substr(start);
    std::string_view answer;
    if (!rest.empty() && rest.front() == QUOTE) {
        rest.remove_prefix(1);
        std::size_t close = rest.find(QUOTE);
        answer = rest.substr(0, close);
        rest = (close == std::string_view::npos) ? std::string_view() : rest.substr(close + 1);
        if (rest.find_first_not_of(' ') != std::string_view::npos) return OverwriteAnswer::Redo;
    } else {
        std::size_t comma = rest.find(COMMA);
        if (comma != std::string_view::npos) return OverwriteAnswer::Redo;
        answer = rest.substr(0, rest.find_last_not_of(' ') + 1);
    }
    return (answer == "Y" || answer == "y") ? OverwriteAnswer::Yes : OverwriteAnswer::No;
}

int runConversion(const std::string& argumentText) {
    Console console;
    try {
        return runSteps(console, argumentText);
    } catch (const PlatformError& error) {
        reportError(error.name(), error.what());
        return EXIT_FAILURE;
    }
}
