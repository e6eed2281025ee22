#pragma once
// A text screen of 25 rows, of which rows 1 to 24 scroll, fed with the bytes a program
// writes to its terminal. A line end goes to column 1 of the next row, or scrolls rows 1
// to 24 up by one when it comes on row 24, as a terminal with the usual output
// translation does with "\n". Understood besides: printable text, "\r", ESC[A (ESC[nA).
// Anything else is noted as unexpected, so a test sees every byte it did not plan for.
#include <string>
#include <string_view>
#include <vector>

class ScreenModel {
public:
    static constexpr int ROWS = 25;
    static constexpr int SCROLL_ROWS = 24;

    struct LineEnd {
        int row;           // where the cursor stood
        std::string text;  // that row's text at that moment
    };

    void feed(std::string_view bytes);
    // Puts these lines on the screen as if printed, each with its line end.
    void print(const std::vector<std::string>& lines);

    // Row 1..25, without the blanks that nothing was written over at its end.
    std::string row(int number) const;
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }

    const std::vector<LineEnd>& lineEnds() const { return lineEnds_; }
    const std::vector<std::string>& unexpected() const { return unexpected_; }

private:
    void lineEnd();
    void put(char c);

    std::string rows_[ROWS];
    int row_ = 1;
    int column_ = 1;
    std::string escape_;  // an escape sequence not yet complete
    std::vector<LineEnd> lineEnds_;
    std::vector<std::string> unexpected_;
};
