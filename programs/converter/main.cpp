// kavrin: converts one MOD module into one KV file.
#include <string>
#include <vector>

#include "converter/conversion_driver.h"
#include "platform/console.h"

int main(int argc, char** argv) {
    startProgram("kavrin", argc, argv);
    // Each word as the shell passed it: a name with blanks in it stays one name.
    std::vector<std::string> words(argv + 1, argv + argc);
    return runConversion(words);
}
