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

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      temporaryPath_(std::exchange(other.temporaryPath_, std::string())),
      calls_(other.calls_),
      file_(std::move(other.file_)),
      unnamed_(other.unnamed_) {}

StagedFile::~StagedFile() { discard(); }
