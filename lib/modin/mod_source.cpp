#include "modin/mod_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "common/conversion_error.h"

ModSource ModSource::fromMemory(std::span<const std::uint8_t> bytes) {
    ModSource source;
    source.memory_ = bytes.data();
    source.length_ = static_cast<std::int64_t>(bytes.size());
    return source;
}

ModSource ModSource::fromFile(int fd, std::int64_t length) {
    ModSource source;
    source.fd_ = fd;
    source.length_ = length;
    return source;
}

std::size_t ModSource::read(std::uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    if (fd_ >= 0) {
        while (got < count) {
            ssize_t n = ::pread(fd_, buffer + got, count - got, static_cast<off_t>(position_) + static_cast<off_t>(got));
            if (n < 0) {
                if (errno == EINTR) continue;
                throwIoError(ErrorSide::Source, errno);
            }
            if (n == 0) break;  // end of file
            got += static_cast<std::size_t>(n);
        }
    } else if (position_ < length_) {
        got = static_cast<std::size_t>(std::min<std::int64_t>(length_ - position_, static_cast<std::int64_t>(count)));
        std::memcpy(buffer, memory_ + position_, got);
    }
    std::memset(buffer + got, 0, count - got);
    position_ += static_cast<std::int64_t>(count);
    return got;
}
