#pragma once
// Where the stages report how far through the source they are. The console's progress
// line binds itself here; tests bind a recorder. A plain function pointer keeps the
// stages free of any console knowledge.
#include <cstdint>

struct ProgressSink {
    void (*drawFn)(void* context, std::int32_t position) = nullptr;
    void* context = nullptr;

    void draw(std::int32_t position) const {
        if (drawFn != nullptr) drawFn(context, position);
    }
};
