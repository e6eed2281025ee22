/*
 * Plays terminal output onto a text screen held in memory. Bytes are taken one at a time:
 * printable ones overwrite the cursor's place, a line feed moves down or scrolls, and an escape
 * sequence is gathered in escape_, also across calls of feed, until its final byte. Whatever is
 * not understood is kept in unexpected_ in readable form.
 */
#include "tests/e2e/screen_model.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string shown(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            text += code;
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

void ScreenModel::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (!escape_.empty()) {
            escape_ += c;
            // The '[' itself lies in the range of final bytes tested below, so the second byte is
            // dealt with here.
            if (escape_.size() == 2) {
                if (c != '[') {
                    unexpected_.push_back(shown(escape_));
                    escape_.clear();
                }
                continue;
            }
            if (c >= 0x40 && c <= 0x7E) {  // the final byte of a control sequence
                // ESC[3A leaves "3"; a missing number or 0 moves up one row, and the cursor stops
                // at row 1.
                std::string parameters = escape_.substr(2, escape_.size() - 3);
                bool numeric = std::all_of(parameters.begin(), parameters.end(),
                                           [](char p) { return p >= '0' && p <= '9'; });
                if (c == 'A' && numeric) {
                    int count = parameters.empty() ? 1 : std::max(1, std::stoi(parameters));
                    row_ = std::max(1, row_ - count);
                } else {
                    unexpected_.push_back(shown(escape_));
                }
                escape_.clear();
            }
            continue;
        }
        switch (c) {
        case '\x1b':
            escape_ = c;
            break;
        case '\r':
            column_ = 1;
            break;
        case '\n':
            lineEnd();
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                unexpected_.push_back(shown(std::string_view(&c, 1)));
            } else {
                put(c);
            }
        }
    }
}

void ScreenModel::print(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) feed(line + "\n");
}

std::string ScreenModel::row(int number) const {
    const std::string& text = rows_[number - 1];
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

void ScreenModel::lineEnd() {
    lineEnds_.push_back({row_, row(row_)});
    column_ = 1;
    if (row_ == SCROLL_ROWS) {
        // Row 1 goes round to the place of row 24 and is cleared there; row 25 lies outside the
        // rotated range.
        std::rotate(rows_, rows_ + 1, rows_ + SCROLL_ROWS);
        rows_[SCROLL_ROWS - 1].clear();
    } else if (row_ < SCROLL_ROWS) {
        ++row_;
    }
}

void ScreenModel::put(char c) {
    std::string& text = rows_[row_ - 1];
    auto at = static_cast<std::size_t>(column_ - 1);
    // A write past the end of the row's text fills the gap with blanks.
    if (text.size() <= at) text.resize(at + 1, ' ');
    text[at] = c;
    ++column_;
}
