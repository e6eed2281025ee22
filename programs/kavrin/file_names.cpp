#include "kavrin/file_names.h"

#include "common/ascii_case.h"

namespace {

constexpr char EXTENSION_DOT = '.';
constexpr char FOLDER_SEPARATOR = '/';
constexpr const char* SOURCE_EXTENSION = ".MOD";
constexpr const char* TARGET_EXTENSION = ".KV";

std::size_t baseStart(const std::string& path) {
    std::size_t slash = path.rfind(FOLDER_SEPARATOR);
    return slash == std::string::npos ? 0 : slash + 1;
}

bool baseHasDot(const std::string& path) { return path.find(EXTENSION_DOT, baseStart(path)) != std::string::npos; }

// Appends ".MOD" or ".KV", in lower case when the name has a lower-case letter.
std::string withExtension(const std::string& path, const char* upperExtension) {
    std::string base = baseName(path);
    // A name ending in "/" is a folder's: nothing is added that would make it a hidden file.
    if (base.empty()) return path;
    return path + (hasLowerAscii(base) ? toLowerAscii(upperExtension) : std::string(upperExtension));
}

}  // namespace

std::string baseName(const std::string& path) { return path.substr(baseStart(path)); }

FileNames fileNamesFor(const std::string& source, const std::string& target) {
    FileNames names;
    names.typedSource = baseHasDot(source) ? source : withExtension(source, SOURCE_EXTENSION);
    if (target.empty()) {
        // The first dot of the name counts: "one.two.three" gives "one.kv".
        std::size_t dot = names.typedSource.find(EXTENSION_DOT, baseStart(names.typedSource));
        names.typedTarget = withExtension(names.typedSource.substr(0, dot), TARGET_EXTENSION);
    } else {
        names.typedTarget = baseHasDot(target) ? target : withExtension(target, TARGET_EXTENSION);
    }
    names.source = toUpperAscii(names.typedSource);
    names.target = toUpperAscii(names.typedTarget);
    return names;
}
