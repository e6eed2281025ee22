// The library's byte streams on Windows: reads at an offset through ReadFile with the
// offset in an OVERLAPPED record (the handle's own position is never used), and each run
// of a gathered write through WriteFile, repeated until every byte has gone.
#include "platform/fd_streams.h"

#include <algorithm>
#include <cerrno>

#include "common/conversion_error.h"
#include "platform/windows/windows_calls.h"

namespace {

constexpr std::size_t LARGEST_CALL = 1u << 30;  // what one ReadFile or WriteFile is asked for

[[noreturn]] void throwWindowsIoError(ErrorSide side, DWORD error) {
    int posix = errnoOfWindowsError(error);
    throwIoError(side, posix != 0 ? posix : EIO);
}

std::size_t readAtOffset(void* context, std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
    const FdStream& stream = *static_cast<const FdStream*>(context);
    HANDLE handle = handleOf(stream.fd);
    std::size_t have = 0;
    while (have < count) {
        OVERLAPPED at{};
        auto position = static_cast<std::uint64_t>(offset) + have;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD got = 0;
        DWORD asked = static_cast<DWORD>(std::min(count - have, LARGEST_CALL));
        if (!::ReadFile(handle, buffer + have, asked, &got, &at)) {
            DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            throwWindowsIoError(ErrorSide::Source, error);
        }
        if (got == 0) break;
        have += got;
    }
    return have;
}

void writeGathered(void* context, const ByteRun* runs, std::size_t count) {
    const FdStream& stream = *static_cast<const FdStream*>(context);
    HANDLE handle = handleOf(stream.fd);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t* next = runs[k].data;
        std::size_t left = runs[k].size;
        while (left > 0) {
            DWORD written = 0;
            if (!::WriteFile(handle, next, static_cast<DWORD>(std::min(left, LARGEST_CALL)), &written, nullptr)) {
                throwWindowsIoError(ErrorSide::Target, ::GetLastError());
            }
            if (written == 0) throwIoError(ErrorSide::Target, ENOSPC);
            next += written;
            left -= written;
        }
    }
}

}  // namespace

ByteReader readerOf(FdStream& stream) { return ByteReader{readAtOffset, &stream}; }

ByteWriter writerOf(FdStream& stream) { return ByteWriter{writeGathered, &stream}; }
