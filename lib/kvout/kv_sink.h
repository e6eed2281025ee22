#pragma once
// The stream a KV file is written to: a byte vector, or a ByteWriter the caller writes for
// the library (such as the programs' file descriptor).
//
// Writes to a ByteWriter are gathered in a stage of STAGE_CAPACITY bytes; when the next
// write would overflow it, the stage and that write leave together in one gathered write
// (one writev() on a file), so a conversion of the largest module costs about ten calls.
// Nothing is ever rewritten: the bytes leave in the order they were given, the stream
// grows front to back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/byte_streams.h"

class KvSink {
public:
    static KvSink toWriter(ByteWriter writer);
    static KvSink toMemory(std::vector<std::uint8_t>& out);
    // Keeps nothing: for a conversion whose writer records what a report needs of the file
    // (kvformat/kv_layout.h), which then neither holds nor copies the file's bytes.
    static KvSink toNowhere();

    // A failed write throws ConversionError for the target (from the writer).
    void write(const std::uint8_t* data, std::size_t count);
    // Room for `count` bytes (at most STAGE_CAPACITY) at the end of the stream, which the
    // caller fills before any other call: a sample is read into it and reversed where it
    // lies, with no buffer and no copy between. Null from a sink that keeps nothing: the
    // bytes need not be made.
    std::uint8_t* room(std::size_t count);
    // Hands every gathered byte to the writer.
    void flush();

    // Measured on the largest module against 32 KiB: 256 KiB 2 to 3 % faster (and 128 KiB
    // the same), 512 KiB 3 % and 1 MiB 13 % slower, their pages faulted in for little.
    static constexpr std::size_t STAGE_CAPACITY = 256 * 1024;

private:
    KvSink() = default;
    void writeThrough(const std::uint8_t* data, std::size_t count);

    ByteWriter writer_{};
    std::vector<std::uint8_t>* memory_ = nullptr;
    bool nowhere_ = false;
    // Left uninitialised: only the bytes written are touched, so a small file faults in
    // only the pages it fills.
    std::unique_ptr<std::uint8_t[]> stage_;
    std::size_t staged_ = 0;
};
