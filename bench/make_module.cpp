// kavrin_make_module: writes one of the benchmark modules to a file.
//
//   kavrin_make_module typical OUT      about 20 patterns, 100 KB of samples
//   kavrin_make_module largest OUT      256 patterns, 31 samples of 65,534 bytes
//   kavrin_make_module BYTES OUT        about BYTES bytes (suffix K or M: 1024, 1048576)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/module_generator.h"

namespace {

bool parseSize(const std::string& text, std::size_t& bytes) {
    std::size_t end = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(text, &end);
    } catch (const std::exception&) {
        return false;
    }
    std::string suffix = text.substr(end);
    if (suffix == "K" || suffix == "k") value *= 1024;
    else if (suffix == "M" || suffix == "m") value *= 1024 * 1024;
    else if (!suffix.empty()) return false;
    bytes = static_cast<std::size_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kavrin_make_module typical|largest|BYTES[K|M] OUT\n";
        return 2;
    }
    std::string kind = argv[1];
    std::vector<std::uint8_t> image;
    std::size_t bytes = 0;
    if (kind == "typical") image = makeTypicalModule();
    else if (kind == "largest") image = makeLargestModule();
    else if (parseSize(kind, bytes)) image = makeSizedModule(bytes);
    else {
        std::cerr << "kavrin_make_module: unknown kind '" << kind << "'\n";
        return 2;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::cerr << "kavrin_make_module: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
