# The C-only game (tests/package/cgame) against the installed package: both programs,
# on the static and on the shared library, write the bytes kavrin writes.
#   cmake -DSOURCE_DIR=... -DWORK=... -DGENERATOR=... -DCXX=... [-DFLAGS=...] -DPREFIX=... -P cgame.cmake
include(${CMAKE_CURRENT_LIST_DIR}/build_project.cmake)
set(build "${WORK}/cgame")
configure_project("${SOURCE_DIR}/tests/package/cgame" "${build}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
                  "-DKAVRIN_CONSUMER=${SOURCE_DIR}/tests/package/consumer")
build_project("${build}" output status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the C game failed:\n${output}")
endif()
file(COPY_FILE "${SOURCE_DIR}/examples/demo.mod" "${build}/demo.mod")
run_or_fail("kavrin" "${PREFIX}/bin/kavrin" --quiet --force -- "${build}/demo.mod" "${build}/expected.kv")
foreach(program cgame_static cgame_shared)
  file(REMOVE "${build}/got.kv")
  run_or_fail("${program}" "${build}/${program}" "${build}/demo.mod" "${build}/got.kv")
  expect_same_file("${build}/expected.kv" "${build}/got.kv")
  message(STATUS "${last_output}")
endforeach()
file(REMOVE_RECURSE "${build}")
