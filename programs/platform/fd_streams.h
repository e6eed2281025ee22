#pragma once
// The library's byte streams on an open file descriptor: reads at an offset with pread(),
// so the descriptor's own offset is never used, and gathered writes with writev(). On
// Windows (windows/fd_streams.cpp) ReadFile at an offset and WriteFile on the descriptor's
// handle do the same.
#include "common/byte_streams.h"

#ifndef _WIN32
#include <sys/types.h>
#include <sys/uio.h>
#endif

struct FdStream {
    int fd = -1;
#ifndef _WIN32
    // How the gathered bytes reach the file: writev() itself, or a stand-in a test uses to
    // make a write fail, move nothing, move part of its bytes or be interrupted.
    using WriteVectorFn = ssize_t (*)(int fd, const iovec* parts, int count);
    WriteVectorFn writeVector = ::writev;
#endif
};

// Both keep a pointer to `stream`, which must outlive them. A failed call throws
// ConversionError for the source (reads) or the target (writes); an interrupted one is
// repeated, and a write that moves nothing counts as a full device.
ByteReader readerOf(FdStream& stream);
ByteWriter writerOf(FdStream& stream);
