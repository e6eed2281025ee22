#pragma once
// The stream a KV file is written to: an open file descriptor or a byte vector.
//
// Small writes (headers, pattern chunks) are gathered and go out together with the next
// large one in a single writev(), so a conversion costs about one system call per
// sample. Nothing is ever rewritten: the bytes leave in the order they were given.
#include <cstddef>
#include <cstdint>
#include <vector>

class KvSink {
public:
    static KvSink toFile(int fd);
    static KvSink toMemory(std::vector<std::uint8_t>& out);

    // A failed write throws ConversionError for the target; a write that moves nothing
    // counts as a full device.
    void write(const std::uint8_t* data, std::size_t count);
    // Hands every gathered byte to the file.
    void flush();

private:
    KvSink() = default;
    void writeThrough(const std::uint8_t* data, std::size_t count);

    static constexpr std::size_t STAGE_CAPACITY = 32 * 1024;

    int fd_ = -1;
    std::vector<std::uint8_t>* memory_ = nullptr;
    std::vector<std::uint8_t> staged_;
};
