#pragma once
// The two streams the library is handed instead of files: one it reads at an offset, one it
// writes gathered bytes to. A caller fills in a function and its context; the library's
// own memory versions are ModSource::fromMemory and KvSink::toMemory, and the programs'
// file-descriptor versions live in their platform layer. A stream that fails throws
// ConversionError (common/conversion_error.h) for its side, with the reason in what().
#include <cstddef>
#include <cstdint>

// Copies up to `count` bytes from `offset` on into `buffer` and returns how many it copied;
// fewer than asked only where the stream ends (0 at or past its end).
struct ByteReader {
    std::size_t (*readAt)(void* context, std::int64_t offset, std::uint8_t* buffer, std::size_t count) = nullptr;
    void* context = nullptr;
};

// One run of bytes of a gathered write.
struct ByteRun {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Appends every byte of the runs, in order, to the stream; returns only once all of them
// are written. Runs may be empty.
struct ByteWriter {
    void (*writeAll)(void* context, const ByteRun* runs, std::size_t count) = nullptr;
    void* context = nullptr;
};
