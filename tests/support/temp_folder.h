#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <cstdint>
#include <string>
#include <vector>

class TempFolder {
public:
    // The folder is named `prefix` followed by six random characters.
    explicit TempFolder(const std::string& prefix = "kavrin-test-");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    void write(const std::string& name, const std::string& text) const;
    void makeFolder(const std::string& name) const;
    std::string read(const std::string& name) const;
    std::vector<std::uint8_t> readBytes(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Every file and folder below this one, as relative paths in byte order.
    std::vector<std::string> listing() const;

private:
    std::string path_;
};
