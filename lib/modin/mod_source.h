#pragma once
// The module being converted: a byte image in memory or a stream the caller reads for the
// library (a ByteReader, such as the programs' file descriptor), so the same stages convert
// both. Reads go to the position the source stands at; the tag check looks at offset 1080
// first, then the header, the patterns and the samples are read in file order, each read
// starting where the one before ended.
//
// A read always delivers the count asked for and advances the position by it; bytes that
// lie beyond the end of the source are delivered as 0. A damaged file whose header
// promises more data than it holds still converts, with silence in place of the gap.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/byte_streams.h"

class ModSource {
public:
    static ModSource fromMemory(std::span<const std::uint8_t> bytes);
    // The first bytes of a source of `length` bytes, for a reader that needs no more of it
    // (the report, which reads the header and the patterns): a read past them is a fault
    // of the caller's and throws ConversionError.
    static ModSource fromMemoryStart(std::span<const std::uint8_t> start, std::int64_t length);
    // `length` is the stream's length as the caller knows it; the stream may still end
    // sooner (a file cut short meanwhile), which reads as zeros.
    static ModSource fromReader(ByteReader reader, std::int64_t length);

    std::int64_t length() const { return length_; }
    std::int64_t position() const { return position_; }
    void seek(std::int64_t offset) { position_ = offset; }

    // Returns the number of bytes that came from the source; the rest of the block is 0.
    // A failed read throws ConversionError for the source.
    std::size_t read(std::uint8_t* buffer, std::size_t count);

private:
    ModSource() = default;

    ByteReader reader_{};
    const std::uint8_t* memory_ = nullptr;
    std::int64_t held_ = 0;  // of memory_: the whole length, or only its start
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
};
