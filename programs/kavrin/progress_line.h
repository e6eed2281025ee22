#pragma once
// The one console line that shows how much of the source lies behind the conversion,
// rewritten in place: " 42 % complete", finally " 100 % complete".
//
// On a terminal the line sits directly below the "Converting " line and is never on the
// screen's last row, so its own line end never scrolls. Placing it prints one line end:
// on the last row that scrolls the screen up by one, elsewhere it only moves down; either
// way the line's row is then the one above the cursor, and every drawing goes up one row,
// writes over the old text without clearing it, and ends the line. No cursor report is
// needed, so nothing waits on a terminal that does not answer.
//
// When standard output is not a terminal only the final line is written, as plain text.
#include <cstdint>
#include <string>

#include "common/progress_sink.h"

class Console;

class ProgressLine {
public:
    explicit ProgressLine(Console& console) : console_(console) {}

    void place(std::int64_t sourceLength);
    void draw(std::int32_t position);
    void drawComplete();

    // The stages draw through this.
    ProgressSink sink();

    // The percentage text of position p: the share of the source before p, rounded down;
    // not limited to 100, and worked in 64 bits so that no position overflows.
    static std::string percentageText(std::int64_t position, std::int64_t sourceLength);

private:
    Console& console_;
    std::int64_t sourceLength_ = 1;
};
