#include "platform/fd_streams.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

#include "common/conversion_error.h"

namespace {

std::size_t readAtOffset(void* context, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    const FdStream& stream = *static_cast<const FdStream*>(context);
    for (;;) {
        ssize_t n = ::pread(stream.fd, buffer, count, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throwIoError(ErrorSide::Source, errno);
    }
}

// writev() may move any part of what it is handed; the parts are handed over again from
// the first byte not yet moved, until none is left.
void writeGathered(void* context, const ByteRun* runs, std::size_t count) {
    const FdStream& stream = *static_cast<const FdStream*>(context);
    // The library hands over the stage and one write: two parts, so no allocation.
    constexpr std::size_t INLINE_PARTS = 2;
    iovec inlineParts[INLINE_PARTS];
    std::vector<iovec> moreParts;
    iovec* parts = inlineParts;
    if (count > INLINE_PARTS) {
        moreParts.resize(count);
        parts = moreParts.data();
    }
    int left = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (runs[k].size > 0) parts[left++] = {const_cast<std::uint8_t*>(runs[k].data), runs[k].size};
    }
    iovec* next = parts;
    while (left > 0) {
        ssize_t written = stream.writeVector(stream.fd, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            throwIoError(ErrorSide::Target, errno);
        }
        if (written == 0) throwIoError(ErrorSide::Target, ENOSPC);
        auto moved = static_cast<std::size_t>(written);
        while (moved > 0 && left > 0) {
            std::size_t step = std::min(moved, next->iov_len);
            next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + step;
            next->iov_len -= step;
            moved -= step;
            if (next->iov_len == 0) {
                ++next;
                --left;
            }
        }
    }
}

}  // namespace

ByteReader readerOf(FdStream& stream) {
    return ByteReader{readAtOffset, &stream};
}

ByteWriter writerOf(FdStream& stream) {
    return ByteWriter{writeGathered, &stream};
}
