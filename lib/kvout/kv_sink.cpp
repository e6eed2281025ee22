#include "kvout/kv_sink.h"

#include <algorithm>
#include <cerrno>
#include <sys/uio.h>

#include "common/conversion_error.h"

KvSink KvSink::toFile(int fd, WriteVectorFn writeVector) {
    KvSink sink;
    sink.fd_ = fd;
    sink.writeVector_ = writeVector;
    sink.staged_.reserve(STAGE_CAPACITY);
    return sink;
}

KvSink KvSink::toMemory(std::vector<std::uint8_t>& out) {
    KvSink sink;
    sink.memory_ = &out;
    return sink;
}

void KvSink::write(const std::uint8_t* data, std::size_t count) {
    if (memory_ != nullptr) {
        memory_->insert(memory_->end(), data, data + count);
    } else if (staged_.size() + count <= STAGE_CAPACITY) {
        staged_.insert(staged_.end(), data, data + count);
    } else {
        writeThrough(data, count);
    }
}

void KvSink::flush() {
    if (memory_ == nullptr) writeThrough(nullptr, 0);
}

void KvSink::writeThrough(const std::uint8_t* data, std::size_t count) {
    iovec parts[2] = {{staged_.data(), staged_.size()}, {const_cast<std::uint8_t*>(data), count}};
    iovec* next = parts;
    int left = 2;
    while (left > 0) {
        if (next->iov_len == 0) {
            ++next;
            --left;
            continue;
        }
        ssize_t written = writeVector_(fd_, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            throwIoError(ErrorSide::Target, errno);
        }
        if (written == 0) throwIoError(ErrorSide::Target, ENOSPC);
        auto moved = static_cast<std::size_t>(written);
        while (moved > 0) {
            std::size_t step = std::min(moved, next->iov_len);
            next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + step;
            next->iov_len -= step;
            moved -= step;
            if (next->iov_len == 0 && left > 1) {
                ++next;
                --left;
            }
        }
    }
    staged_.clear();
}
