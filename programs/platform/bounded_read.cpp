#include "platform/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/platform_error.h"

InputFile readBoundedFile(const std::string& path, std::int64_t limit) {
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer;
    // only a regular file gets further, and for it the flag changes nothing.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw PlatformError(path, NO_SUCH_FILE);
        throw PlatformError(path, errno);
    }
    FileHandle file(fd, path);
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw PlatformError(path, errno);
    if (S_ISDIR(status.st_mode)) throw PlatformError(path, IS_A_FOLDER);
    if (!S_ISREG(status.st_mode)) throw PlatformError(path, NOT_REGULAR_FILE);

    InputFile input;
    // The size may change while the file is read: read to its end, but one byte past the
    // limit at most.
    auto wanted = static_cast<std::size_t>(limit) + 1;
    input.bytes.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(status.st_size) + 1));
    std::size_t have = 0;
    while (have < wanted) {
        if (have == input.bytes.size()) input.bytes.resize(std::min(wanted, 2 * have + 4096));
        ssize_t got = ::read(fd, input.bytes.data() + have, input.bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PlatformError(path, errno);
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    input.bytes.resize(have);
    if (have > static_cast<std::size_t>(limit)) {
        input.bytes.resize(static_cast<std::size_t>(limit));
        input.longer = true;
    }
    return input;
}
