// What reading a file into memory with a limit does alike on every system; bounded_read.cpp
// and its Windows twin open the file and say how long it is.
#include <algorithm>

#include "platform/bounded_read.h"

InputFile readToLimit(const FileHandle& file, std::int64_t size, std::int64_t limit, std::int64_t keep) {
    constexpr std::size_t FIRST_GROWTH = 4096;
    InputFile input;
    // Only the start of a file longer than it is wanted: the file's length is then the
    // system's word for it (a file the system says less of is read whole, as below).
    if (keep >= 0 && keep <= limit && size > keep) {
        input.bytes.resize(static_cast<std::size_t>(keep));
        std::size_t have = 0;
        while (have < input.bytes.size()) {
            std::size_t got = readSome(file, input.bytes.data() + have, input.bytes.size() - have);
            if (got == 0) break;
            have += got;
        }
        input.bytes.resize(have);
        // A file cut short meanwhile is as long as what it gave.
        input.length = have < static_cast<std::size_t>(keep) ? static_cast<std::int64_t>(have) : size;
        input.longer = input.length > limit;
        if (input.longer) input.length = limit;
        return input;
    }
    // The size may change while the file is read: read to its end, but one byte past the
    // limit at most.
    auto wanted = static_cast<std::size_t>(limit) + 1;
    input.bytes.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(std::max<std::int64_t>(size, 0)) + 1));
    std::size_t have = 0;
    while (have < wanted) {
        if (have == input.bytes.size()) input.bytes.resize(std::min(wanted, 2 * have + FIRST_GROWTH));
        std::size_t got = readSome(file, input.bytes.data() + have, input.bytes.size() - have);
        if (got == 0) break;
        have += got;
    }
    input.bytes.resize(have);
    if (have > static_cast<std::size_t>(limit)) {
        input.bytes.resize(static_cast<std::size_t>(limit));
        input.longer = true;
    }
    input.length = static_cast<std::int64_t>(input.bytes.size());
    return input;
}
