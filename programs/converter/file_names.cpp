#include "converter/file_names.h"

#include "common/ascii_case.h"
#include "platform/path_names.h"

namespace {

constexpr char EXTENSION_DOT = '.';
constexpr const char* SOURCE_EXTENSION = ".MOD";
constexpr const char* TARGET_EXTENSION = ".KV";

bool baseHasDot(const std::string& path, PathStyle style) {
    return path.find(EXTENSION_DOT, baseStart(path, style)) != std::string::npos;
}

// ".MOD" or ".KV" as added to a name whose last part is `base`: lower case when that part
// has a lower-case letter. Only the last part counts: "mods/TUNE" gets ".KV".
std::string extensionFor(const std::string& base, const char* upperExtension) {
    return hasLowerAscii(base) ? toLowerAscii(upperExtension) : std::string(upperExtension);
}

}  // namespace

std::string defaultTargetOf(const std::string& typedSource, PathStyle style) {
    // The first dot of the name counts: "one.two.three" gives "one.kv". A name with nothing
    // before its first dot (".hid") gives ".kv" in its own folder; the case of the
    // extension then follows the source's last part.
    std::size_t start = baseStart(typedSource, style);
    std::string stem = typedSource.substr(0, typedSource.find(EXTENSION_DOT, start));
    std::string caseFrom = stem.size() > start ? baseName(stem, style) : baseName(typedSource, style);
    return stem + extensionFor(caseFrom, TARGET_EXTENSION);
}

FileNames fileNamesFor(const std::string& source, const std::string& target, PathStyle style) {
    FileNames names;
    names.typedSource =
        baseHasDot(source, style) ? source : source + extensionFor(baseName(source, style), SOURCE_EXTENSION);
    std::string typedTarget = withCmdCompletedFolder(target, style);
    if (typedTarget.empty()) {
        names.typedTarget = defaultTargetOf(names.typedSource, style);
    } else if (baseName(typedTarget, style).empty()) {
        // A folder's name, as cp takes it: the default target inside it.
        names.typedTarget = typedTarget + baseName(defaultTargetOf(names.typedSource, style), style);
    } else {
        names.typedTarget = baseHasDot(typedTarget, style)
                                ? typedTarget
                                : typedTarget + extensionFor(baseName(typedTarget, style), TARGET_EXTENSION);
    }
    names.source = toUpperAscii(names.typedSource);
    names.target = toUpperAscii(names.typedTarget);
    return names;
}

FileNames insideFolder(const FileNames& names, PathStyle style) {
    FileNames inside = names;
    inside.typedTarget =
        insideFolderNamed(names.typedTarget, baseName(defaultTargetOf(names.typedSource, style), style), style);
    inside.target = toUpperAscii(inside.typedTarget);
    return inside;
}
