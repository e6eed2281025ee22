#pragma once
// How a file name splits into its folder and its last part, the one rule every name rule
// of the three programs asks (default targets, extensions, a folder as the target, the
// names --each keeps apart). POSIX names separate folders with "/" alone. Windows names
// take "\" and "/" alike, and may start with a root that is no folder's name: a drive
// ("C:", whose current folder "C:tune.mod" names a file in), a drive's root ("C:\"), the
// current drive's root ("\"), or a share ("\\server\share\").
//
// Each rule takes the style; the programs use their system's, and the tests run both.
#include <cstddef>
#include <string>
#include <string_view>

enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle NATIVE_PATHS = PathStyle::Windows;
#else
inline constexpr PathStyle NATIVE_PATHS = PathStyle::Posix;
#endif

bool isFolderSeparator(char c, PathStyle style = NATIVE_PATHS);

// The length of the root at the name's start that no folder separator ends a name in:
// "/" on POSIX; "C:", "C:\", "\", "\\server\share\" (or "\\server\share" with nothing
// after it) on Windows; 0 for a relative name.
std::size_t rootLength(std::string_view path, PathStyle style = NATIVE_PATHS);

// Where the last part begins: after the last separator, and never inside the root.
std::size_t baseStart(std::string_view path, PathStyle style = NATIVE_PATHS);

// The last part ("" for a name that ends in a separator, or is a root).
std::string baseName(std::string_view path, PathStyle style = NATIVE_PATHS);

// The folder a new file of that name goes in, as a name the system opens: "." for none,
// the root itself ("/", "C:\", "C:") for a name right below one.
std::string folderOf(std::string_view path, PathStyle style = NATIVE_PATHS);

// `name` inside the folder `folder`, with a separator between them where the folder's
// name does not end in one (or is a bare drive, "C:").
std::string insideFolderNamed(std::string_view folder, std::string_view name, PathStyle style = NATIVE_PATHS);

// A name as the user meant it: cmd completes a folder with blanks in its name as
// "my folder\", whose closing "\"" the C runtime reads as a quote inside the word, so
// the program is handed `my folder"`. No Windows name holds a '"', so there it can only
// have been meant as that "\". Other names, and POSIX ones, are returned as they are.
std::string withCmdCompletedFolder(std::string typed, PathStyle style = NATIVE_PATHS);
