#pragma once
// A file read whole into memory, but never more of one than the
// largest file of its kind can hold plus one byte: that byte tells a file too long to be
// what it claims, and stops a device, a pipe or a huge file from filling the memory.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

struct InputFile {
    std::vector<std::uint8_t> bytes;  // the first `limit` bytes at most
    bool longer = false;              // the file holds more than `limit` bytes
};

// Only a regular file is read; a FIFO is refused without waiting for a writer. Throws
// PlatformError naming the file as given on the command line, a missing file or a folder
// in the words of files.h.
InputFile readBoundedFile(const std::string& path, std::int64_t limit);

// The half every system shares: the open file read to its end, but one byte past `limit`
// at most, the memory first sized by `size`, what the system said of the file's size
// (it may change while the file is read).
InputFile readToLimit(const FileHandle& file, std::int64_t size, std::int64_t limit);
