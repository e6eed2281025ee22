#pragma once
// The one console line that shows how much of the source lies behind the conversion,
// rewritten in place: " 42 % complete", finally " 100 % complete".
//
// On a terminal the line sits directly below the "Converting " line and is never on the
// screen's last row, so its own line end never scrolls; the console places it and draws
// it (Console::placeLine and drawLine: escape sequences on a POSIX terminal, without any
// cursor report to wait for, the cursor calls of the Windows console), each drawing
// writing over the old text without clearing it and ending the line.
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
