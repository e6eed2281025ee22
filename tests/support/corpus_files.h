#pragma once
// The module corpus however it is laid out: every regular file in the folder and in the
// folders below it (a corpus kept by source, say), without its notes (SOURCES.md and other
// .md files), in path order. Empty when the folder is missing.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

inline std::vector<std::filesystem::path> corpusFiles(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return files;
    for (auto entry = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        if (entry->is_regular_file(error) && entry->path().extension() != ".md") files.push_back(entry->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A file's bytes, read whole (empty where it cannot be read).
inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
