// kavrin: converts one MOD module into one KV file.
#include <csignal>
#include <string>
#include <vector>

#include "kavrin/conversion_driver.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    // A closed pipe on standard output shows as a failed write, so that the files of the
    // run are cleaned up before the program ends as SIGPIPE would end it.
#ifdef SIGPIPE  // none on Windows, where a closed pipe is a failed write anyway
    std::signal(SIGPIPE, SIG_IGN);
#endif
    useUtf8Arguments(argc, argv);
    guardStandardStreams();
    // Each word as the shell passed it: a name with blanks in it stays one name.
    std::vector<std::string> words(argv + 1, argv + argc);
    return runConversion(words);
}
