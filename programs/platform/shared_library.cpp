/*
 * Keeps the first library that loads and looks functions up in it; when none loads, the handle
 * stays null and lookups fail without reaching dlsym.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names, std::string& reason) {
    std::string first;
    for (const char* name : names) {
        handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) return;
        // The first name's failure says most: the others are other systems' names.
        if (first.empty()) {
            const char* error = ::dlerror();
            first = error != nullptr ? error : std::string(name) + ": cannot be loaded";
        }
    }
    reason = first;
}

void* SharedLibrary::address(const char* name, std::string& reason) const {
    void* found = handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
    // An earlier reason stands, so the loader's own message survives the lookups after a failed
    // load.
    if (found == nullptr && reason.empty()) reason = std::string(name) + " is missing from the library";
    return found;
}
