// What the file handle and the staged file do alike on every system; the system's files
// beside it (files.cpp, staged_file.cpp and their Windows twins) supply the calls.
#include <utility>

#include "platform/files.h"
#include "platform/staged_file.h"

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) closeDescriptor(fd_);
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) closeDescriptor(fd_);
}

std::vector<std::uint8_t> readFileStart(const std::string& path, const std::string& name, std::size_t count) {
    FileHandle file = openRegularFile(path, name);
    std::vector<std::uint8_t> bytes(count);
    std::size_t have = 0;
    while (have < count) {
        std::size_t got = readSome(file, bytes.data() + have, count - have);
        if (got == 0) break;
        have += got;
    }
    bytes.resize(have);
    return bytes;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      temporaryPath_(std::exchange(other.temporaryPath_, std::string())),
      calls_(other.calls_),
      file_(std::move(other.file_)),
      unnamed_(other.unnamed_) {}

StagedFile::~StagedFile() { discard(); }
