# The library knows no platform and points only down: no file in lib/ includes a system
# interface header (POSIX, Win32), every header it includes in quotes is its own, and a
# folder includes only from the layers below it, as the table says.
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

# Each folder of lib/ and its layer, the format at the bottom, the public API on top; a
# folder includes from lower layers only (and from itself).
set(layers kvformat=0 common=0 modin=1 kvread=1 patterns=2 kvout=2 core=3 report=4 render=4 api=5)
foreach(entry IN LISTS layers)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 folder)
  list(GET pair 1 layer_${folder})
endforeach()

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
      elseif(source MATCHES "^lib/([^/]+)/" AND named MATCHES "^([^/]+)/")
        string(REGEX REPLACE "^lib/([^/]+)/.*" "\\1" from "${source}")
        string(REGEX REPLACE "^([^/]+)/.*" "\\1" to "${named}")
        if(NOT DEFINED layer_${from} OR NOT DEFINED layer_${to})
          list(APPEND faults "${source}: lib/${from} or lib/${to} has no layer in this check's table")
        elseif(NOT from STREQUAL to AND NOT layer_${to} LESS layer_${from})
          list(APPEND faults "${source}: lib/${from} includes from lib/${to}, a layer not below it: ${line}")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

# The platform layer and the file library (files/) are below the programs: neither
# includes a program's own headers.
file(GLOB_RECURSE lower_sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/programs/platform/*.h"
     "${SOURCE_DIR}/programs/platform/*.cpp" "${SOURCE_DIR}/files/*.h" "${SOURCE_DIR}/files/*.cpp")
foreach(source IN LISTS lower_sources)
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "\"(kavrin|kvinfo|kvplay|options)/")
      list(APPEND faults "${source}: a program's header, from below the programs: ${line}")
    endif()
  endforeach()
endforeach()
if(NOT lower_sources)
  message(FATAL_ERROR "no platform or file-library sources found under ${SOURCE_DIR}")
endif()

list(LENGTH sources checked)
if(checked EQUAL 0)
  message(FATAL_ERROR "no library sources found under ${SOURCE_DIR}/lib")
endif()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "the library must build on any platform, include only its own headers and point down:\n  ${text}")
endif()
message(STATUS "${checked} library files include no platform header, nothing from outside, nothing from above")
