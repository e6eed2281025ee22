#include "platform/output_target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <unistd.h>
#include <vector>

#include "kvformat/kv_format.h"
#include "modin/mod_header.h"
#include "modin/mod_reader.h"
#include "platform/files.h"
#include "platform/platform_error.h"

namespace {

// The program's own standard output or error as the target: renaming the new file over it
// would lose what the shell is collecting there (`{ ...; kvplay x.mod -o /dev/stdout; }
// >> log.txt`), and the program's own later lines would go to the unlinked file.
const char* standardStreamAt(const FileStatus& status, OutputFormat format) {
    struct Stream {
        int fd;
        const char* kvReason;
        const char* wavReason;
    };
    constexpr Stream STREAMS[] = {
        {STDOUT_FILENO, IS_STANDARD_OUTPUT, IS_STANDARD_OUTPUT_FOR_WAV},
        {STDERR_FILENO, IS_STANDARD_ERROR, IS_STANDARD_ERROR},
    };
    for (const Stream& stream : STREAMS) {
        if (descriptorStatus(stream.fd).sameFileAs(status)) {
            return format == OutputFormat::Kv ? stream.kvReason : stream.wavReason;
        }
    }
    return nullptr;
}

}  // namespace

OutputTarget checkOutputTarget(const std::string& path, const std::string& name, OutputFormat format) {
    OutputTarget target;
    target.path = path;
    FileStatus status = statPath(path, name);
    if (!status.exists) {
        if (isSymbolicLink(path)) throw PlatformError(name, DANGLING_LINK);
        return target;
    }
    if (status.isDirectory) throw PlatformError(name, EISDIR);
    if (!status.isRegular) throw PlatformError(name, NOT_REGULAR_FILE);
    if (const char* stream = standardStreamAt(status, format)) throw PlatformError(name, stream);
    if (isSymbolicLink(path)) target.path = linkEnd(path, name);
    std::vector<std::uint8_t> start = readFileStart(target.path, name, FORMAT_PROBE_SIZE);
    FileFormat found = formatOfFileStart(start.data(), start.size());
    if (found == FileFormat::Module) {
        throw PlatformError(name, format == OutputFormat::Kv ? MODULE_NOT_REPLACED_BY_KV : MODULE_NOT_REPLACED_BY_WAV);
    }
    if (found == FileFormat::Kv && format != OutputFormat::Kv) throw PlatformError(name, KV_NOT_REPLACED_BY_WAV);
    target.exists = true;
    target.size = status.size;
    return target;
}
