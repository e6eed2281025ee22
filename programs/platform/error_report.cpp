// The program's messages on standard error, alike on every system: the console files
// supply only the write itself.
#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/platform_error.h"
#include "platform/shown_name.h"

namespace {

const char* program = "kavrin";

}  // namespace

void reportText(std::string_view line) {
    std::string text(line);
    text += '\n';
    writeAll(STANDARD_ERROR, text);  // nowhere left to report a failure of this one
}

void setProgramName(const char* name) { program = name; }

const char* programName() { return program; }

void reportError(std::string_view name, std::string_view reason) {
    std::string message = std::string(program) + ": ";
    if (!name.empty()) message.append(shownName(name)).append(": ");
    message.append(reason).append("\n");
    writeAll(STANDARD_ERROR, message);  // nowhere left to report a failure of this one
}

bool isBrokenPipe(const PlatformError& error) {
    return error.name() == STANDARD_OUTPUT_NAME && error.errorNumber() == EPIPE;
}
