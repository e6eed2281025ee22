#pragma once
// The two names of one conversion and their default extensions: a source without a dot
// gets ".MOD"; without a target, the source up to its first dot and ".KV" is used; a
// target without a dot gets ".KV". The rules look only at the name's last part (after the
// last folder separator: "/", and on Windows "\" too, or a drive's "C:"), so a dot in a
// folder's name never counts and the target lands beside the source. A target that names
// a folder receives the default target inside it, as cp does.
#include <string>

#include "platform/path_names.h"

struct FileNames {
    std::string source;  // upper case, as the console shows them
    std::string target;
    // The same names as the user typed them, with added extensions in lower case unless
    // the name they are added to has no lower-case letter. A case-sensitive file system
    // creates a new target in this spelling.
    std::string typedSource;
    std::string typedTarget;
};

// `source` as typed; `target` as typed, or empty for the default target. A target that
// ends in a folder separator (or is a root, "C:\") names a folder: the default target's
// last part goes inside it. On Windows a target ending in '"' is cmd's completion of a
// folder, "my folder\" handed over as `my folder"`, and taken as that folder.
FileNames fileNamesFor(const std::string& source, const std::string& target, PathStyle style = NATIVE_PATHS);

// The source's default target: its name up to the first dot of the last part, and ".KV".
std::string defaultTargetOf(const std::string& typedSource, PathStyle style = NATIVE_PATHS);

// For a target that turned out to be an existing folder: the default target inside it.
FileNames insideFolder(const FileNames& names, PathStyle style = NATIVE_PATHS);
