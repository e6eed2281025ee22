# The library knows no platform and points only down: no file in lib/ includes a system
# interface header (POSIX, Win32), and every header it includes in quotes is its own.
# Run as: cmake -DSOURCE_DIR=<top of the tree> -P check_library_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()

# The C++ standard library's headers and the compiler's own (cpuid.h, immintrin.h) are
# allowed; these are the operating system's.
set(platform_headers
  "unistd\\.h" "fcntl\\.h" "sys/[^>]*" "pthread\\.h" "dirent\\.h" "termios\\.h" "poll\\.h"
  "dlfcn\\.h" "spawn\\.h" "pwd\\.h" "grp\\.h" "arpa/[^>]*" "netinet/[^>]*" "aio\\.h"
  "windows\\.h" "io\\.h" "direct\\.h" "winsock2?\\.h" "shlobj\\.h")
list(JOIN platform_headers "|" platform_pattern)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/lib/*.h" "${SOURCE_DIR}/lib/*.cpp"
     "${SOURCE_DIR}/include/*.h")
set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "<(${platform_pattern})>")
      list(APPEND faults "${source}: a platform header: ${line}")
    elseif(line MATCHES "\"([^\"]+)\"")
      set(named "${CMAKE_MATCH_1}")
      get_filename_component(folder "${SOURCE_DIR}/${source}" DIRECTORY)
      if(NOT EXISTS "${SOURCE_DIR}/lib/${named}" AND NOT EXISTS "${folder}/${named}")
        list(APPEND faults "${source}: a header from outside the library: ${line}")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no library sources found under ${SOURCE_DIR}/lib")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "the library must build on any platform and include only its own headers:\n  ${text}")
endif()
message(STATUS "${checked} library files include no platform header and nothing from outside")
