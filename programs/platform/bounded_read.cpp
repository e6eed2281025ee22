#include "platform/bounded_read.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/platform_error.h"

InputFile readBoundedFile(const std::string& path, std::int64_t limit, std::int64_t keep) {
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

    return readToLimit(file, status.st_size, limit, keep);
}
