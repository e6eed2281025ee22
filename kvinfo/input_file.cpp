#include "kvinfo/input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform_error.h"

namespace {

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw PlatformError(path, errno);
    OpenFile file(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw PlatformError(path, errno);
    if (S_ISDIR(status.st_mode)) throw PlatformError(path, EISDIR);

    std::vector<std::uint8_t> bytes;
    // Read until the end rather than trusting the size: a pipe or a growing file has none.
    constexpr std::size_t CHUNK = 64 * 1024;
    while (true) {
        std::size_t have = bytes.size();
        bytes.resize(have + CHUNK);
        ssize_t got = ::read(fd, bytes.data() + have, CHUNK);
        if (got < 0) {
            if (errno == EINTR) {
                bytes.resize(have);
                continue;
            }
            throw PlatformError(path, errno);
        }
        bytes.resize(have + static_cast<std::size_t>(got));
        if (got == 0) return bytes;
    }
}
