/*
 * Turns source positions into percentage text and has the console redraw one line; drawThrough
 * adapts draw to the sink's plain function and context pointer, so the ProgressLine must outlive
 * its sink.
 */
#include "converter/progress_line.h"

#include "platform/console.h"

namespace {

constexpr const char* COMPLETE_TEXT = " 100 % complete";

void drawThrough(void* context, std::int32_t position) {
    static_cast<ProgressLine*>(context)->draw(position);
}

}  // namespace

std::string ProgressLine::percentageText(std::int64_t position, std::int64_t sourceLength) {
    std::int64_t percent = (100 * position) / sourceLength;
    return " " + std::to_string(percent) + " % complete";
}

void ProgressLine::place(std::int64_t sourceLength) {
    // A length of zero or less becomes 1, which keeps draw from dividing by zero.
    sourceLength_ = sourceLength > 0 ? sourceLength : 1;
    if (console_.outputIsTerminal()) console_.placeLine();
}

void ProgressLine::draw(std::int32_t position) {
    if (!console_.outputIsTerminal()) return;
    console_.drawLine(percentageText(position, sourceLength_));
}

void ProgressLine::drawComplete() {
    if (console_.outputIsTerminal()) {
        console_.drawLine(COMPLETE_TEXT);
    } else {
        console_.writeLine(COMPLETE_TEXT);
    }
}

ProgressSink ProgressLine::sink() { return ProgressSink{drawThrough, this}; }
