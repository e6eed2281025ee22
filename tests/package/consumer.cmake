# The consumer project against the installed package (MODE installed) or the source tree
# (MODE subdirectory): the C++ example converts the demo module in memory and must write
# the bytes the kavrin program writes; in the installed mode the C programs (static,
# shared, pkg-config) too, and the headers alone compile with warnings as errors.
#   cmake -DMODE=... -DSOURCE_DIR=... -DWORK=... -DGENERATOR=... -DCXX=... [-DFLAGS=...]
#         -DKAVRIN=<the kavrin to compare with> [-DPREFIX=...] -P consumer.cmake
include(${CMAKE_CURRENT_LIST_DIR}/build_project.cmake)
set(build "${WORK}/${MODE}")
set(args "-DKAVRIN_EXAMPLES=${SOURCE_DIR}/examples")
if(MODE STREQUAL "installed")
  list(APPEND args "-DCMAKE_PREFIX_PATH=${PREFIX}")
  set(targets "")
else()
  list(APPEND args "-DKAVRIN_SOURCE_DIR=${SOURCE_DIR}")
  # The library and the example alone.
  set(targets --target convert_module)
endif()
configure_project("${SOURCE_DIR}/tests/package/consumer" "${build}" ${args})
build_project("${build}" output status ${targets})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the consumer failed:\n${output}")
endif()

file(COPY_FILE "${SOURCE_DIR}/examples/demo.mod" "${build}/demo.mod")
run_or_fail("kavrin" "${KAVRIN}" --quiet --force -- "${build}/demo.mod" "${build}/expected.kv")
run_or_fail("convert_module" "${build}/convert_module" "${build}/demo.mod" "${build}/got.kv")
expect_same_file("${build}/expected.kv" "${build}/got.kv")
if(MODE STREQUAL "installed")
  set(programs convert_c convert_c_shared)
  if(EXISTS "${build}/convert_pkg_config")
    list(APPEND programs convert_pkg_config)
  else()
    message(STATUS "no pkg-config: kavrin.pc not tried")
  endif()
  foreach(program IN LISTS programs)
    file(REMOVE "${build}/got.kv")
    run_or_fail("${program}" "${build}/${program}" "${build}/demo.mod" "${build}/got.kv")
    expect_same_file("${build}/expected.kv" "${build}/got.kv")
  endforeach()
  # The shared programs load the installed library, by its SONAME; in lib/, or in the
  # multiarch folder under it where the prefix is /usr (as for the Debian packages).
  file(GLOB sonames "${PREFIX}/lib/libkavrin.so.1" "${PREFIX}/lib/*/libkavrin.so.1" "${PREFIX}/lib64/libkavrin.so.1")
  if(NOT sonames)
    message(FATAL_ERROR "no libkavrin.so.1 in ${PREFIX}/lib")
  endif()
endif()
file(REMOVE_RECURSE "${build}")
