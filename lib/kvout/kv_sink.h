#pragma once
// The stream a KV file is written to: an open file descriptor or a byte vector.
//
// Writes to a file are gathered in a stage of STAGE_CAPACITY bytes; when the next write
// would overflow it, the stage and that write leave together in one writev(), so a
// conversion of the largest module costs about ten system calls. Nothing is ever
// rewritten: the bytes leave in the order they were given, the file grows front to back.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <sys/uio.h>
#include <vector>

class KvSink {
public:
    // How the gathered bytes reach the file: writev() itself, or a stand-in a test uses to
    // make a write fail, move nothing, move part of its bytes or be interrupted.
    using WriteVectorFn = ssize_t (*)(int fd, const iovec* parts, int count);

    static KvSink toFile(int fd, WriteVectorFn writeVector = ::writev);
    static KvSink toMemory(std::vector<std::uint8_t>& out);

    // A failed write throws ConversionError for the target; a write that moves nothing
    // counts as a full device, an interrupted one is repeated.
    void write(const std::uint8_t* data, std::size_t count);
    // Hands every gathered byte to the file.
    void flush();

    // Measured on the largest module against 32 KiB: 256 KiB 2 to 3 % faster (and 128 KiB
    // the same), 512 KiB 3 % and 1 MiB 13 % slower, their pages faulted in for little.
    static constexpr std::size_t STAGE_CAPACITY = 256 * 1024;

private:
    KvSink() = default;
    void writeThrough(const std::uint8_t* data, std::size_t count);

    int fd_ = -1;
    WriteVectorFn writeVector_ = nullptr;
    std::vector<std::uint8_t>* memory_ = nullptr;
    std::vector<std::uint8_t> staged_;
};
