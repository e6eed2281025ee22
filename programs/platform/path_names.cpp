/*
 * Splits a path by first measuring its root, the prefix in which no separator ends a folder name,
 * then scanning the rest for the last separator. Base name and folder both come from that one
 * split, so they agree on where the last part begins. Everything works on the text alone: the file
 * system is not asked, and "." or ".." gets no special treatment.
 */
#include "platform/path_names.h"

namespace {

constexpr char POSIX_SEPARATOR = '/';
constexpr char WINDOWS_SEPARATOR = '\\';
constexpr char DRIVE_MARK = ':';

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool startsWithDrive(std::string_view path) {
    return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == DRIVE_MARK;
}

// "\\server\share\": the two leading separators, the server, the share, and the
// separator after the share if there is one.
std::size_t shareRootLength(std::string_view path) {
    // For "\\server\share\a" this goes from 2 to 9 past the server and to 15 past the share; a
    // name that ends early stops at its size.
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {
        while (at < path.size() && !isFolderSeparator(path[at], PathStyle::Windows)) ++at;
        if (at < path.size()) ++at;  // the separator after the server, then after the share
    }
    return at;
}

}  // namespace

bool isFolderSeparator(char c, PathStyle style) {
    return c == POSIX_SEPARATOR || (style == PathStyle::Windows && c == WINDOWS_SEPARATOR);
}

std::size_t rootLength(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) return !path.empty() && path[0] == POSIX_SEPARATOR ? 1 : 0;
    // "C:tune.mod" gives 2 and "C:\tune.mod" gives 3.
    if (startsWithDrive(path)) return path.size() > 2 && isFolderSeparator(path[2], style) ? 3 : 2;
    // Tested before the single separator below, which would otherwise claim a share's name with a
    // root of 1.
    if (path.size() >= 2 && isFolderSeparator(path[0], style) && isFolderSeparator(path[1], style)) {
        return shareRootLength(path);
    }
    return !path.empty() && isFolderSeparator(path[0], style) ? 1 : 0;
}

std::size_t baseStart(std::string_view path, PathStyle style) {
    std::size_t start = rootLength(path, style);
    for (std::size_t at = start; at < path.size(); ++at) {
        if (isFolderSeparator(path[at], style)) start = at + 1;
    }
    return start;
}

std::string baseName(std::string_view path, PathStyle style) { return std::string(path.substr(baseStart(path, style))); }

std::string folderOf(std::string_view path, PathStyle style) {
    std::size_t start = baseStart(path, style);
    // Zero means neither root nor separator was found.
    if (start == 0) return ".";
    std::size_t root = rootLength(path, style);
    // Below a root the root itself; elsewhere the folder without its closing separator.
    if (start <= root) return std::string(path.substr(0, root));
    // Drops one separator only: "a/b" gives "a", "a//b" gives "a/".
    return std::string(path.substr(0, start - 1));
}

std::string insideFolderNamed(std::string_view folder, std::string_view name, PathStyle style) {
    if (folder.empty()) return std::string(name);
    std::string joined(folder);
    // "C:" names the drive's current folder, and "C:tune.kv" a file in it.
    bool bareDrive = style == PathStyle::Windows && folder.size() == 2 && startsWithDrive(folder);
    // back() needs the empty folder to have returned above.
    bool closed = isFolderSeparator(folder.back(), style) || bareDrive;
    if (!closed) joined += style == PathStyle::Windows ? WINDOWS_SEPARATOR : POSIX_SEPARATOR;
    return joined + std::string(name);
}

std::string withCmdCompletedFolder(std::string typed, PathStyle style) {
    constexpr char CMD_COMPLETED_QUOTE = '"';
    if (style == PathStyle::Windows && !typed.empty() && typed.back() == CMD_COMPLETED_QUOTE) {
        typed.back() = WINDOWS_SEPARATOR;
    }
    return typed;
}
