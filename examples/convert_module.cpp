// Converts a MOD module into a KV file with kavrin's C++ API: convert_module IN.MOD OUT.KV
#include <kavrin/kavrin.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: convert_module IN.MOD OUT.KV\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot be opened\n";
        return 1;
    }
    std::vector<std::uint8_t> module(std::istreambuf_iterator<char>(in), {});

    kavrin::Conversion conversion = kavrin::convert(module);
    if (!conversion) {  // not a module, or one the KV format cannot hold
        std::cerr << argv[1] << ": " << conversion.reason << '\n';
        return 1;
    }
    for (const kavrin::Note& note : conversion.notes) std::cerr << argv[1] << ": " << note.text << '\n';

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(conversion.kv.data()),
              static_cast<std::streamsize>(conversion.kv.size()));
    if (!out.flush()) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    std::cout << argv[2] << ": " << conversion.kv.size() << " bytes, kavrin " << kavrin::versionText() << '\n';
    return 0;
}
