// kavrin: converts one MOD module into one KV file.
#include <csignal>
#include <string>

#include "frontend/conversion_driver.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    // A closed pipe on standard output is reported as a failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    guardStandardStreams();
    // The program takes one argument text; the shell has split it into words, which are
    // joined again with single blanks.
    std::string argumentText;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) argumentText += ' ';
        argumentText += argv[i];
    }
    return runConversion(argumentText);
}
