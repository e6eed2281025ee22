#include "core/file_format.h"

#include <algorithm>
#include <array>

#include "kvformat/kv_format.h"
#include "modin/mod_reader.h"

FileFormat formatOfFileStart(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::array<std::uint8_t, KV_HEADER_SIZE> KV_FILE_START = {
        KV_MAGIC[0], KV_MAGIC[1], KV_MAGIC[2], KV_MAGIC[3], KV_FORMAT_BYTE, KV_HEADER_SIZE & 0xFF, KV_HEADER_SIZE >> 8};
    // A file that begins with the whole KV file header is a KV file, whatever its byte
    // 1080 happens to hold: a module's first bytes are its title, text that never holds
    // the bytes 10 07 00.
    if (count >= KV_FILE_START.size() && std::equal(KV_FILE_START.begin(), KV_FILE_START.end(), bytes)) {
        return FileFormat::Kv;
    }
    if (count < static_cast<std::size_t>(MOD_HEADER_SIZE)) return FileFormat::Other;
    ModTag tag{};
    std::copy_n(bytes + MOD_TAG_OFFSET, tag.size(), tag.begin());
    return isAcceptedTag(tag) || !otherModuleKind(tag).empty() ? FileFormat::Module : FileFormat::Other;
}

const char* formatWord(FileFormat format) {
    switch (format) {
        case FileFormat::Kv: return "kv";
        case FileFormat::Module: return "mod";
        case FileFormat::Other: break;
    }
    return "other";
}
