// kavrin_floor SOURCE TARGET: the streaming floor of a conversion. It does only what no
// converter can avoid: it reads the source in 64 KiB blocks, reverses each block and
// writes it, with the same reversal kavrin uses and nothing else (no parsing, no C++
// runtime in use, linked like kavrin). bench/process.sh times kavrin against it.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "kvout/byte_reversal.h"

namespace {

constexpr std::size_t BLOCK_SIZE = 64 * 1024;
std::uint8_t block[BLOCK_SIZE];
std::uint8_t reversed[BLOCK_SIZE];

int fail(const char* name) {
    std::fprintf(stderr, "kavrin_floor: %s: %s\n", name, std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: kavrin_floor SOURCE TARGET\n", stderr);
        return 2;
    }
    int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail(argv[1]);
    int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return fail(argv[2]);
    while (true) {
        ssize_t got = ::read(in, block, BLOCK_SIZE);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail(argv[1]);
        if (got == 0) break;
        auto count = static_cast<std::size_t>(got);
        reverseBytes(block, reversed, count);
        for (std::size_t done = 0; done < count;) {
            ssize_t put = ::write(out, reversed + done, count - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return fail(argv[2]);
            done += static_cast<std::size_t>(put);
        }
    }
    if (::close(out) != 0) return fail(argv[2]);
    return 0;
}
