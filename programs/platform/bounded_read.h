#pragma once
// A file read whole into memory, but never more of one than the
// largest file of its kind can hold plus one byte: that byte tells a file too long to be
// what it claims, and stops a device, a pipe or a huge file from filling the memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

// An allocator whose vectors leave the bytes they grow by as they are: a file's buffer is
// filled by the read at once, so zeroing it first only costs time (2.3 MB for the largest
// module, a tenth of what kvinfo --mod does with it).
template <typename T>
struct FillLaterAllocator {
    using value_type = T;
    FillLaterAllocator() = default;
    template <typename U>
    FillLaterAllocator(const FillLaterAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* at, std::size_t count) noexcept { std::allocator<T>{}.deallocate(at, count); }
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;  // default-initialised: left as it is
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const FillLaterAllocator&, const FillLaterAllocator&) { return true; }
};

// The bytes of a file as read; only those the read delivered are ever kept.
using FileBytes = std::vector<std::uint8_t, FillLaterAllocator<std::uint8_t>>;

struct InputFile {
    FileBytes bytes;                  // the first `limit` bytes at most
    bool longer = false;              // the file holds more than `limit` bytes
    std::int64_t length = 0;          // the file's length (`limit` for a longer one): what was read, or more
};

// Only a regular file is read; a FIFO is refused without waiting for a writer. Throws
// PlatformError naming the file as given on the command line, a missing file or a folder
// in the words of files.h. With `keep`, no more than the file's first `keep` bytes are
// read; its length (and so `longer`) is then what the system says of it.
InputFile readBoundedFile(const std::string& path, std::int64_t limit, std::int64_t keep = -1);

// The half every system shares: the open file read to its end, but one byte past `limit`
// at most (or `keep` bytes, where that is given and less), the memory first sized by
// `size`, what the system said of the file's size (it may change while the file is read).
InputFile readToLimit(const FileHandle& file, std::int64_t size, std::int64_t limit, std::int64_t keep = -1);
