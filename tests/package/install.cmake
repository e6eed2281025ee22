# Installs the build into a fresh temporary prefix, for the tests that find the package.
#   cmake -DBUILD=... -DPREFIX=... -P install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}\n${err}")
endif()
# kvplay's --help and man page send the reader to the playback model beside the README,
# and the README to the other documents of docs/.
if(NOT WIN32)
  file(GLOB documents RELATIVE "${SOURCE_DIR}/docs" "${SOURCE_DIR}/docs/*.md")
  foreach(document README.md playback.md ${documents})
    if(NOT EXISTS "${PREFIX}/share/doc/kavrin/${document}")
      message(FATAL_ERROR "${document} is not installed in share/doc/kavrin")
    endif()
  endforeach()
endif()
# Only the public headers are installed.
file(GLOB_RECURSE headers RELATIVE "${PREFIX}/include" "${PREFIX}/include/*")
if(NOT headers STREQUAL "kavrin/kavrin.h;kavrin/kavrin_c.h;kavrin/kavrin_config.h;kavrin/kavrin_files.h")
  message(FATAL_ERROR "installed headers: ${headers}")
endif()
