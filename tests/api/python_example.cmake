# Runs examples/convert.py on the demo module through the shared library and compares its
# KV file with the one kavrin writes; then on a file that is no module, which must end
# with the reason and exit status 1.
# cmake -DPYTHON=... -DEXAMPLE=... -DLIBRARY=... -DKAVRIN=... -DMODULE=... -DWORK=... -P
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${MODULE}" "${WORK}/demo.mod")

execute_process(COMMAND "${KAVRIN}" --quiet demo.mod expected.kv WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kavrin failed on the demo module: ${status}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "KAVRIN_LIBRARY=${LIBRARY}" PYTHONDONTWRITEBYTECODE=1 "${PYTHON}" "${EXAMPLE}" demo.mod got.kv
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "convert.py failed (${status}):\n${out}${err}")
endif()
if(NOT err MATCHES "vibrato")
  message(FATAL_ERROR "convert.py printed no note of the demo's vibrato:\n${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/expected.kv" "${WORK}/got.kv"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "convert.py wrote other bytes than kavrin")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "KAVRIN_LIBRARY=${LIBRARY}" PYTHONDONTWRITEBYTECODE=1 "${PYTHON}" "${EXAMPLE}" expected.kv other.kv
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 1 OR NOT err MATCHES "expected.kv: not a MOD module" OR EXISTS "${WORK}/other.kv")
  message(FATAL_ERROR "convert.py on a KV file: status ${status}, said:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "${out}")
