#include "platform/device_names.h"

#include <array>

#include "common/ascii_case.h"

namespace {

// Without their digit; a digit (or superscript) must follow these.
constexpr std::array<std::string_view, 2> NUMBERED = {"COM", "LPT"};
constexpr std::array<std::string_view, 4> PLAIN = {"CON", "PRN", "AUX", "NUL"};
// ¹ ² ³ in UTF-8, which Windows counts as digits of COM and LPT names.
constexpr std::array<std::string_view, 3> SUPERSCRIPT_DIGITS = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string_view lastComponent(std::string_view path) {
    std::size_t start = path.find_last_of("/\\");
    if (start != std::string_view::npos) path.remove_prefix(start + 1);
    // A drive-relative name (C:NUL) names the device too.
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    return path;
}

// The device part of a last component: up to the first dot or colon, blanks at its end dropped
// (Windows drops them too, so `NUL  ` and `NUL .kv` are the device).
std::string_view stem(std::string_view component) {
    component = component.substr(0, component.find_first_of(".:"));
    while (!component.empty() && (component.back() == ' ')) component.remove_suffix(1);
    return component;
}

bool isDeviceStem(std::string_view name) {
    for (std::string_view device : PLAIN) {
        if (equalIgnoringAsciiCase(name, device)) return true;
    }
    for (std::string_view device : NUMBERED) {
        if (name.size() < device.size() + 1 || !equalIgnoringAsciiCase(name.substr(0, device.size()), device)) continue;
        std::string_view digit = name.substr(device.size());
        if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') return true;
        for (std::string_view superscript : SUPERSCRIPT_DIGITS) {
            if (digit == superscript) return true;
        }
    }
    return false;
}

}  // namespace

bool isWindowsDeviceName(std::string_view path) {
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && path[2] == '.' && isSeparator(path[3])) {
        return true;
    }
    return isDeviceStem(stem(lastComponent(path)));
}
