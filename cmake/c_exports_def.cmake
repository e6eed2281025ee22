# The module-definition file of the DLL's C API, from the one the linker wrote for the
# whole DLL: only the kavrin_ functions, which any compiler can call (the C++ API's names
# are GCC's own). dlltool makes the import library for MSVC's link from it.
#   cmake -DALL=libkavrin.all.def -DDEF=kavrin.def -DDLL=libkavrin.dll -P c_exports_def.cmake
file(STRINGS "${ALL}" lines)
set(exports "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*(kavrin_[A-Za-z0-9_]+)")
    string(APPEND exports "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(exports STREQUAL "")
  message(FATAL_ERROR "${ALL} exports no kavrin_ function")
endif()
file(WRITE "${DEF}" "LIBRARY ${DLL}\nEXPORTS\n${exports}")
