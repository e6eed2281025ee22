/*
 * Serves reads from a caller's callback when one is set, otherwise from a borrowed memory image.
 * The factories fix that choice and the length, and each read starts at the shared position. The
 * memory is not copied, so it must outlive the source.
 */
#include "modin/mod_source.h"

#include <algorithm>
#include <cstring>

#include "common/conversion_error.h"

ModSource ModSource::fromMemory(std::span<const std::uint8_t> bytes) {
    ModSource source;
    source.memory_ = bytes.data();
    source.held_ = static_cast<std::int64_t>(bytes.size());
    source.length_ = source.held_;
    return source;
}

ModSource ModSource::fromMemoryStart(std::span<const std::uint8_t> start, std::int64_t length) {
    ModSource source = fromMemory(start);
    source.length_ = std::max(length, source.held_);
    return source;
}

ModSource ModSource::fromReader(ByteReader reader, std::int64_t length) {
    ModSource source;
    source.reader_ = reader;
    source.length_ = length;
    return source;
}

std::size_t ModSource::read(std::uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    if (reader_.readAt != nullptr) {
        while (got < count) {
            std::size_t n = reader_.readAt(reader_.context, position_ + static_cast<std::int64_t>(got),
                                           buffer + got, count - got);
            if (n == 0) break;  // end of the stream
            // Short reads are retried from where they stopped; the cap keeps got within count, so
            // the size given to memset cannot wrap.
            got += std::min(n, count - got);
        }
    } else if (position_ >= 0 && position_ < length_) {
        std::int64_t end = std::min<std::int64_t>(length_, position_ + static_cast<std::int64_t>(count));
        // With 2000 bytes held of 5000, reading 100 at 1950 ends at 2050 and throws instead of
        // passing zeros off as data.
        if (end > held_) throw ConversionError(ErrorSide::Source, "read past the start of the file that was read");
        got = static_cast<std::size_t>(end - position_);
        std::memcpy(buffer, memory_ + position_, got);
    }
    std::memset(buffer + got, 0, count - got);
    position_ += static_cast<std::int64_t>(count);
    return got;
}
