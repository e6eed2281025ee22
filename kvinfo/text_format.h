#pragma once
// printf-style formatting into a string of whatever length the text needs.
#include <cstdio>
#include <string>

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    int length = std::snprintf(nullptr, 0, pattern, args...);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), pattern, args...);
    text.pop_back();
    return text;
}
