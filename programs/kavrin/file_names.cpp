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

// ".MOD" or ".KV" as added to a name whose last part is `base`: lower case when that part
// has a lower-case letter. Only the last part counts: "mods/TUNE" gets ".KV".
std::string extensionFor(const std::string& base, const char* upperExtension) {
    return hasLowerAscii(base) ? toLowerAscii(upperExtension) : std::string(upperExtension);
}

}  // namespace

std::string baseName(const std::string& path) { return path.substr(baseStart(path)); }

std::string defaultTargetOf(const std::string& typedSource) {
    // The first dot of the name counts: "one.two.three" gives "one.kv". A name with nothing
    // before its first dot (".hid") gives ".kv" in its own folder; the case of the
    // extension then follows the source's last part.
    std::size_t start = baseStart(typedSource);
    std::string stem = typedSource.substr(0, typedSource.find(EXTENSION_DOT, start));
    std::string caseFrom = stem.size() > start ? baseName(stem) : baseName(typedSource);
    return stem + extensionFor(caseFrom, TARGET_EXTENSION);
}

FileNames fileNamesFor(const std::string& source, const std::string& target) {
    FileNames names;
    names.typedSource = baseHasDot(source) ? source : source + extensionFor(baseName(source), SOURCE_EXTENSION);
    if (target.empty()) {
        names.typedTarget = defaultTargetOf(names.typedSource);
    } else if (baseName(target).empty()) {
        // A folder's name, as cp takes it: the default target inside it.
        names.typedTarget = target + baseName(defaultTargetOf(names.typedSource));
    } else {
        names.typedTarget = baseHasDot(target) ? target : target + extensionFor(baseName(target), TARGET_EXTENSION);
    }
    names.source = toUpperAscii(names.typedSource);
    names.target = toUpperAscii(names.typedTarget);
    return names;
}

FileNames insideFolder(const FileNames& names) {
    FileNames inside = names;
    inside.typedTarget = names.typedTarget + FOLDER_SEPARATOR + baseName(defaultTargetOf(names.typedSource));
    inside.target = toUpperAscii(inside.typedTarget);
    return inside;
}
