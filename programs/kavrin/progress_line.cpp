/*
 * Redraws one percentage line in place through Console. place must come before draw, as it stores
 * the length draw divides by and makes the row the drawings return to.
 */
#include "kavrin/progress_line.h"

#include "platform/console.h"

namespace {

constexpr const char* CURSOR_UP_TO_LINE_START = "\x1b[A\r";
constexpr const char* COMPLETE_TEXT = " 100 % complete";

// The context is the raw this from sink, so the ProgressLine must outlive the sink.
void drawThrough(void* context, std::int32_t position) {
    static_cast<ProgressLine*>(context)->draw(position);
}

}  // namespace

std::string ProgressLine::percentageText(std::int64_t position, std::int64_t sourceLength) {
    // Multiplying first keeps the fraction: 1 of 3 gives 100 / 3 = 33, not 0.
    std::int64_t percent = (100 * position) / sourceLength;
    return " " + std::to_string(percent) + " % complete";
}

void ProgressLine::place(std::int64_t sourceLength) {
    // percentageText divides by this, so a length of 0 becomes 1.
    sourceLength_ = sourceLength > 0 ? sourceLength : 1;
    if (console_.outputIsTerminal()) console_.write("\n");
}

void ProgressLine::draw(std::int32_t position) {
    if (!console_.outputIsTerminal()) return;
    console_.write(CURSOR_UP_TO_LINE_START + percentageText(position, sourceLength_) + "\n");
}

void ProgressLine::drawComplete() {
    if (console_.outputIsTerminal()) {
        console_.write(std::string(CURSOR_UP_TO_LINE_START) + COMPLETE_TEXT + "\n");
    } else {
        console_.writeLine(COMPLETE_TEXT);
    }
}

ProgressSink ProgressLine::sink() { return ProgressSink{drawThrough, this}; }
