// The file conversion of kavrin_files.h: the public conversion through streams, on the
// programs' platform layer: the source read at offsets from its descriptor, the target
// checked by the programs' output policy only once the module has passed its check, the
// KV file written to a staged file that takes the target's place when complete.
#include <kavrin/kavrin_files.h>

#include <cerrno>
#include <optional>
#include <stdexcept>

#include "api/c_handles.h"
#include "common/conversion_error.h"
#include "platform/fd_streams.h"
#include "platform/files.h"
#include "platform/output_target.h"
#include "platform/platform_error.h"
#include "platform/staged_file.h"

namespace kavrin {

namespace {

constexpr const char* EXISTS_NOT_REPLACED = "exists, and is replaced only when asked to";

// The policy's refusals are in its own words, a folder by its error number; any other
// failing system call is a failure to write.
Outcome targetOutcomeOf(const PlatformError& error) {
    return error.errorNumber() == 0 || error.errorNumber() == EISDIR ? Outcome::TargetRefused : Outcome::WriteFailed;
}

Conversion failure(Outcome outcome, const std::string& name, const std::string& reason) {
    Conversion result;
    result.outcome = outcome;
    result.reason = name + ": " + reason;
    return result;
}

// The output policy, and an existing file only when it may be replaced: looked at
// before the first byte is written and again right before the rename. Returns where the
// file goes.
OutputTarget checkTarget(const std::string& name, bool replace) {
    OutputTarget where = checkOutputTarget(name, name, OutputFormat::Kv);
    if (where.exists && !replace) throw PlatformError(name, EXISTS_NOT_REPLACED);
    return where;
}

// The target, made only when the first bytes of the KV file are ready: a source that
// does not convert never has its target looked at.
struct Target {
    const std::string& name;
    bool replace;
    std::optional<StagedFile> staged;
    FdStream stream;
    ByteWriter writer;
    std::optional<Conversion> refusal;  // why it was not made

    bool open() {
        try {
            OutputTarget where = checkTarget(name, replace);
            staged.emplace(StagedFile::create(where.path, name));
            stream.fd = staged->fd();
            writer = writerOf(stream);
            return true;
        } catch (const PlatformError& error) {
            refusal = failure(targetOutcomeOf(error), error.name(), error.what());
            return false;
        }
    }

    bool write(std::span<const std::uint8_t> bytes) {
        if (!staged && !open()) return false;
        ByteRun run{bytes.data(), bytes.size()};
        writer.writeAll(writer.context, &run, 1);  // a failure throws, for the conversion to say
        return true;
    }

    // Looked at again right before the rename: the folder may have changed meanwhile.
    std::optional<Conversion> commit() {
        try {
            checkTarget(name, replace);
            staged->commit();
        } catch (const PlatformError& error) {
            return failure(targetOutcomeOf(error), error.name(), error.what());
        }
        return std::nullopt;
    }
};

}  // namespace

Conversion convertFile(const std::string& source, const std::string& target, const ConvertOptions& options,
                       bool replace) {
    FileHandle file;
    try {
        FileStatus found = statPath(source, source);
        if (!found.exists) return failure(Outcome::ReadFailed, source, NO_SUCH_FILE);
        if (found.isDirectory) return failure(Outcome::ReadFailed, source, IS_A_FOLDER);
        if (!found.isRegular) return failure(Outcome::ReadFailed, source, NOT_REGULAR_FILE);
        file = openRegularFile(source, source);
    } catch (const PlatformError& error) {
        return failure(Outcome::ReadFailed, error.name(), error.what());
    }
    FileStatus opened = file.status();
    FdStream in{file.fd()};
    ByteReader reader = readerOf(in);
    ModuleStream module;
    module.length = opened.size;
    module.read = [reader](std::int64_t offset, std::span<std::uint8_t> into) {
        return reader.readAt(reader.context, offset, into.data(), into.size());
    };

    Target out{target, replace, std::nullopt, {}, {}, std::nullopt};
    Conversion result = convert(module, [&out](std::span<const std::uint8_t> bytes) { return out.write(bytes); },
                                options);
    switch (result.outcome) {
        case Outcome::Converted: break;
        case Outcome::WriteFailed:
            if (out.refusal) return std::move(*out.refusal);
            return failure(Outcome::WriteFailed, target, result.reason);
        case Outcome::NotAModule:
        case Outcome::Refused:
        case Outcome::ReadFailed:
        case Outcome::TargetRefused: return failure(result.outcome, source, result.reason);
    }
    if (!out.staged) return failure(Outcome::WriteFailed, target, "no KV bytes were written");
    if (std::optional<Conversion> failed = out.commit()) return std::move(*failed);
    return result;
}

}  // namespace kavrin

extern "C" kavrin_status kavrin_convert_file(const char* source, const char* target, const kavrin_options* options,
                                             int replace, kavrin_conversion** conversion) {
    if (conversion == nullptr) return invalidArgument("kavrin_convert_file: no place for the conversion");
    *conversion = nullptr;
    if (source == nullptr || target == nullptr) return invalidArgument("kavrin_convert_file: no source or target");
    kavrin::ConvertOptions chosen;
    if (options != nullptr) {
        if (options->struct_size < sizeof(kavrin_options)) {
            return invalidArgument("kavrin_convert_file: the options' struct_size is too small");
        }
        chosen.strict = options->strict != 0;
        chosen.positionsFirst = options->positions_first;
        chosen.positionsLast = options->positions_last;
    }
    try {
        return conversionHandleOf(kavrin::convertFile(source, target, chosen, replace != 0), conversion);
    } catch (const std::invalid_argument& error) {
        return invalidArgument(error.what());
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}
