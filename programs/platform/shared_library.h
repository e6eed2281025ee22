#pragma once
// A shared library loaded when it is first needed, not when the program starts: kvplay
// loads SDL2 and libopenmpt only for --play, so that a WAV render starts as fast as a
// program without them. POSIX systems only.
#include <string>

class SharedLibrary {
public:
    // The first of `names` that loads; none loaded when `reason` is set.
    SharedLibrary(std::initializer_list<const char*> names, std::string& reason);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The function named, as the type its header declares; nullptr when missing, with
    // `reason` set.
    template <class Function>
    Function* find(const char* name, std::string& reason) const {
        return reinterpret_cast<Function*>(address(name, reason));
    }

private:
    void* address(const char* name, std::string& reason) const;
    void* handle_ = nullptr;
};
