# Shared by the package tests: configures and builds a project in a folder of its own,
# with the compiler and flags of the build that runs the tests.
#   build_project(SOURCE BUILD [TARGET target] [ARGS -D...] [RESULT var] [OUTPUT var])
function(run_or_fail what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(last_output "${out}${err}" PARENT_SCOPE)
endfunction()

function(configure_project source build)
  set(flags "")
  if(FLAGS)
    set(flags "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
  endif()
  file(REMOVE_RECURSE "${build}")
  run_or_fail("configuring ${source}" "${CMAKE_COMMAND}" -S "${source}" -B "${build}" -G "${GENERATOR}"
              "-DCMAKE_CXX_COMPILER=${CXX}" ${flags} ${ARGN})
endfunction()

# Builds and gives the build's output in `output`; `status` is the build's exit status.
function(build_project build output status)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --parallel 8 ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${output} "${out}${err}" PARENT_SCOPE)
  set(${status} ${result} PARENT_SCOPE)
endfunction()

function(expect_same_file expected got)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${expected}" "${got}" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${got} differs from ${expected}")
  endif()
endfunction()
