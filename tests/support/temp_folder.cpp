/*
 * Creates a uniquely named folder, reads and writes files by names relative to it, and removes the
 * whole tree when the object goes. Files are opened in binary mode, so line ends and zero bytes
 * come back unchanged. The text versions of write and read share their work with the byte
 * versions. Failed creation, writing and reading throw, while errors during removal are dropped.
 */
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix) {
    // mkdtemp replaces the six X in place, so the string must be writable and is copied to path_
    // only afterwards.
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // A destructor must not throw, so the overload that reports through an error code is used.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream file(*this / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + name);
}

void TempFolder::write(const std::string& name, const std::string& text) const {
    write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void TempFolder::makeFolder(const std::string& name) const { fs::create_directories(*this / name); }

std::string TempFolder::read(const std::string& name) const {
    std::ifstream file(*this / name, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> TempFolder::readBytes(const std::string& name) const {
    std::string text = read(name);
    return {text.begin(), text.end()};
}

// Looks at the link itself, so a symbolic link whose target is missing still exists.
bool TempFolder::exists(const std::string& name) const {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(*this / name, ignored));
}

std::vector<std::string> TempFolder::listing() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path_)) {
        // Lexically: relative() would follow a symbolic link to what it names.
        names.push_back(entry.path().lexically_relative(path_).string());
    }
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}
