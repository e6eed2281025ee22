#pragma once
// Emphasis in a report's text: headings, warnings and dimmed text, each put between the
// marks the caller gives (a program gives a terminal's colours when its output is one),
// and none by default, so that text for a file, a pipe or a page is plain and diffs cleanly.
#include <string>
#include <string_view>

class TextStyle {
public:
    static TextStyle plain() { return TextStyle(); }
    // The marks that start each kind of emphasis, and the one that ends any of them.
    static TextStyle marked(std::string heading, std::string warning, std::string dim, std::string end) {
        TextStyle style;
        style.heading_ = std::move(heading);
        style.warning_ = std::move(warning);
        style.dim_ = std::move(dim);
        style.end_ = std::move(end);
        return style;
    }

    std::string heading(std::string_view text) const { return wrap(heading_, text); }
    std::string warning(std::string_view text) const { return wrap(warning_, text); }
    std::string dim(std::string_view text) const { return wrap(dim_, text); }

private:
    TextStyle() = default;
    std::string wrap(const std::string& start, std::string_view text) const {
        if (start.empty()) return std::string(text);
        std::string out = start;
        out += text;
        out += end_;
        return out;
    }

    std::string heading_;
    std::string warning_;
    std::string dim_;
    std::string end_;
};
