#pragma once
// A shared library loaded when it is first needed, not when the program starts: kvplay
// loads SDL2 and libopenmpt only for --play, so that a WAV render starts as fast as a
// program without them. POSIX systems only.
#include <initializer_list>
#include <string>

class SharedLibrary {
public:
    // The first of `names` that loads; none loaded when `reason` is set.
    SharedLibrary(std::initializer_list<const char*> names, std::string& reason);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // `slot` pointed at the function named, as the type the slot declares; nullptr when
    // missing, with `reason` set unless it already says why.
    template <class Function>
    void find(Function*& slot, const char* name, std::string& reason) const {
        slot = reinterpret_cast<Function*>(address(name, reason));
    }

private:
    void* address(const char* name, std::string& reason) const;
    void* handle_ = nullptr;
};

// A struct `Name` of pointers to a library's functions, each named and typed as the
// library's header declares it, so that a name and its type cannot disagree; `LIST(CALL)`
// names the functions, CALL(f) for each:
//   #define SDL_FUNCTIONS(CALL) CALL(SDL_Init) CALL(SDL_Quit)
//   SHARED_LIBRARY_CALLS(SdlCalls, SDL_FUNCTIONS)
// gives calls.SDL_Init and calls.SDL_Quit.
#define SHARED_LIBRARY_SLOT(function) decltype(&::function) function = nullptr;
#define SHARED_LIBRARY_FIND(function) library.find(function, #function, reason);
#define SHARED_LIBRARY_CALLS(Name, LIST)                                 \
    struct Name {                                                        \
        LIST(SHARED_LIBRARY_SLOT)                                        \
        void findIn(const SharedLibrary& library, std::string& reason) { \
            LIST(SHARED_LIBRARY_FIND)                                    \
        }                                                                \
    }

// The calls of the first of `names` that loads, found once for the rest of the run;
// nullptr, with `why` set, when the library or any of its calls is missing.
template <class Calls>
const Calls* loadedCalls(std::initializer_list<const char*> names, std::string& why) {
    static std::string reason;
    static SharedLibrary library(names, reason);
    static const Calls calls = [] {
        Calls found;
        found.findIn(library, reason);
        return found;
    }();
    if (!reason.empty()) {
        why = reason;
        return nullptr;
    }
    return &calls;
}
