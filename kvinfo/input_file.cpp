/*
 * Reads a named file into a byte vector, growing it chunk by chunk until a read returns nothing; a
 * directory or a failed read ends in a PlatformError that carries the path.
 */
#include "kvinfo/input_file.h"

#include <cerrno>
#include <unistd.h>

#include "platform/files.h"
#include "platform/platform_error.h"

std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    FileHandle file = openForReading(path, path);
    if (file.status().isDirectory) throw PlatformError(path, EISDIR);
    int fd = file.fd();

    std::vector<std::uint8_t> bytes;
    // Read until the end rather than trusting the size: a pipe or a growing file has none.
    constexpr std::size_t CHUNK = 64 * 1024;
    while (true) {
        std::size_t have = bytes.size();
        bytes.resize(have + CHUNK);
        ssize_t got = ::read(fd, bytes.data() + have, CHUNK);
        if (got < 0) {
            if (errno == EINTR) {
                // Nothing arrived, so the added chunk is cut off again; otherwise its zero bytes
                // would stay in the data.
                bytes.resize(have);
                continue;
            }
            throw PlatformError(path, errno);
        }
        bytes.resize(have + static_cast<std::size_t>(got));
        if (got == 0) return bytes;
    }
}
