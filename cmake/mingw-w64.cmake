# Cross-compiling for 64-bit Windows with Debian's mingw-w64, the variant with POSIX
# threads (std::thread and std::mutex work in it):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The programs come out as static .exe files that need no DLL. Tests run through wine
# where it is installed (tests/windows/run_in_wine.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAVRIN_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triple of the mingw-w64 tools")
set(CMAKE_C_COMPILER ${KAVRIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAVRIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KAVRIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAVRIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program and test runs under wine on the build machine; the script skips (status
# 77) with a message where wine is missing.
get_filename_component(KAVRIN_TOOLCHAIN_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KAVRIN_TOOLCHAIN_ROOT}/tests/windows/run_in_wine.sh)

# Every program, tests included, and the library's DLL carry their C++ runtime and thread
# library: nothing to install beside them, and nothing for wine to look for.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
