// The game's level editor, reduced to what it asks of kavrin: which version it links.
#include <kavrin/kavrin.h>

#include <cstdio>

int main() {
    std::printf("level editor with kavrin %s\n", kavrin::versionText());
    return kavrin::version().major == KAVRIN_VERSION_MAJOR ? 0 : 1;
}
