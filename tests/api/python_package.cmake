# The Python package as a user installs it: a new virtual environment, `pip install` of
# python/ from the source tree with no package index, then the package's own tests run
# by the environment's interpreter (outside the source tree, so that the installed
# package is the one imported) on the shared library just built.
# cmake -DPYTHON=... -DSOURCE_DIR=... -DLIBRARY=... -DKAVRIN=... -DVERSION=... -DWORK=... -P
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run_or_fail what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

# The package's version is the project's.
file(STRINGS "${SOURCE_DIR}/python/pyproject.toml" package_version REGEX "^version = ")
if(NOT package_version STREQUAL "version = \"${VERSION}\"")
  message(FATAL_ERROR "python/pyproject.toml says ${package_version}; the project is ${VERSION}")
endif()

run_or_fail("kavrin" "${KAVRIN}" --quiet "${SOURCE_DIR}/examples/demo.mod" "${WORK}/expected.kv")
run_or_fail("python -m venv" "${PYTHON}" -m venv "${WORK}/venv")
if(EXISTS "${WORK}/venv/Scripts/python.exe")
  set(venv_python "${WORK}/venv/Scripts/python.exe")
else()
  set(venv_python "${WORK}/venv/bin/python")
endif()
# --no-index: the machines that run this reach no index, and the build must not try.
# Nothing is written into the source tree: no compiled Python files beside the sources.
run_or_fail("pip install" "${CMAKE_COMMAND}" -E env PYTHONDONTWRITEBYTECODE=1 "${venv_python}" -m pip install --no-index --no-cache-dir --disable-pip-version-check
            "${SOURCE_DIR}/python")
run_or_fail("the package's tests" "${CMAKE_COMMAND}" -E env "KAVRIN_LIBRARY=${LIBRARY}" PYTHONDONTWRITEBYTECODE=1
            "KAVRIN_DEMO=${SOURCE_DIR}/examples/demo.mod" "KAVRIN_EXPECTED_KV=${WORK}/expected.kv"
            "KAVRIN_VERSION=${VERSION}"
            "${venv_python}" -m unittest discover -v -s "${SOURCE_DIR}/python/tests")
message(STATUS "${output}")
file(REMOVE_RECURSE "${WORK}")
