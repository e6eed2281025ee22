# Only the public headers answer to "kavrin/": an include of "kavrin/X" anywhere in the
# tree names a file of include/kavrin/, so that a reader (and a compiler given both
# folders) never takes a program's header for the library's.
# Run as: cmake -DSOURCE_DIR=<top of the tree> -P ...
cmake_minimum_required(VERSION 3.25)
set(faults "")
foreach(folder lib programs files tests fuzz bench tools examples web/binding include)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]kavrin/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]kavrin/([^>\"]+)[>\"].*$" "\\1" header "${line}")
      if(NOT EXISTS "${SOURCE_DIR}/include/kavrin/${header}")
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        list(APPEND faults "${shown}: includes kavrin/${header}, which is no public header")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "every include of kavrin/ names a public header")
