# The packages a user downloads, made by `cpack` in a build folder from the install rules:
# on Linux three Debian packages and a .tar.gz, for Windows (the cross build) a .zip with
# the README, the licence, the documents and the man pages as text at its top, the three .exe files in
# bin/ (and the library, its headers and CMake package for Windows game builds).

# The documents beside the README: the playback model kvplay's --help and man page point
# to, the library, Windows and the packages, the format, the layout and how to contribute.
# The README links them as docs/NAME.md; installed, they stand beside it.
file(GLOB KAVRIN_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
set(CPACK_PACKAGE_NAME kavrin)
set(CPACK_PACKAGE_VENDOR "the kavrin developers")
set(CPACK_PACKAGE_CONTACT "kavrin developers <maintainers@kavrin.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of MOD music modules into KV files")
# Debian's control file keeps the line ends: lines of under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "kavrin converts four-channel MOD music modules (tags M.K. and FLT4) into"
  "KV files, the compact chunked format a game's sound engine plays. kvinfo"
  "checks and shows KV files and tells what a conversion changes; kvplay"
  "renders a KV file or a module to WAV by the project's reference model of"
  "the engine.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${KAVRIN_DOCS}
          DESTINATION . COMPONENT programs)
  # Windows has no man: each page rendered to plain text on the build machine.
  find_program(KAVRIN_GROFF groff)
  if(KAVRIN_GROFF)
    foreach(page kavrin kvinfo kvplay)
      set(text ${CMAKE_BINARY_DIR}/man-text/${page}.txt)
      add_custom_command(OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man-text
        COMMAND ${CMAKE_COMMAND} -DGROFF=${KAVRIN_GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1
                -DTEXT=${text} -P ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
        DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1 ${PROJECT_SOURCE_DIR}/cmake/man_to_text.cmake
        VERBATIM)
      list(APPEND KAVRIN_MAN_TEXTS ${text})
    endforeach()
    add_custom_target(kavrin_man_text ALL DEPENDS ${KAVRIN_MAN_TEXTS})
    install(FILES ${KAVRIN_MAN_TEXTS} DESTINATION . COMPONENT programs)
  else()
    message(STATUS "groff not found: the Windows package carries the man pages as roff source")
    install(FILES ${PROJECT_SOURCE_DIR}/man/kavrin.1 ${PROJECT_SOURCE_DIR}/man/kvinfo.1
                  ${PROJECT_SOURCE_DIR}/man/kvplay.1 DESTINATION . COMPONENT programs)
  endif()
else()
  set(CPACK_GENERATOR DEB TGZ)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${KAVRIN_DOCS}
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Three Debian packages, as Debian splits a library: the programs, the shared library
  # under its SONAME's name, and what a build needs (headers, static library, the link
  # name, the CMake package and kavrin.pc). The .tar.gz holds all of it.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(KAVRIN_LIBRARY_PACKAGE libkavrin${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME kavrin)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${KAVRIN_LIBRARY_PACKAGE})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkavrin-dev)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${KAVRIN_LIBRARY_PACKAGE} (= ${PROJECT_VERSION})")
  # kvplay --play loads SDL2 (the sound device) and libopenmpt (the tracker's version) when
  # it begins to play, so no link names them; without them it still renders WAV files.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_RECOMMENDS "libsdl2-2.0-0, libopenmpt0")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kavrin.example.org/")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # none for the static programs; found, not guessed
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # ldconfig through dpkg's trigger, as lintian asks (cpack's maintainer scripts call it
  # as well; cmake/debian_layout.cmake tells lintian so).
  file(WRITE ${CMAKE_BINARY_DIR}/debian-library/triggers "activate-noawait ldconfig\n")
  # The symbols file: every symbol of the API with the version that brought it, so that a
  # package built against libkavrin1 depends on the oldest version that has what it
  # uses. cmake/libkavrin1.symbols is kept by hand; .ci/check_packages compares it with
  # the library built (dpkg-gensymbols), failing where a symbol has gone.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/libkavrin1.symbols ${CMAKE_BINARY_DIR}/debian-library/symbols COPYONLY)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
      ${CMAKE_BINARY_DIR}/debian-library/triggers ${CMAKE_BINARY_DIR}/debian-library/symbols)
  # Each package's first line is its own synopsis (the common summary is left out of the
  # Debian packages by the per-generator options below).
  set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
  string(JOIN "\n" CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "library of kavrin: MOD modules into KV files (shared library)"
    "The library behind kavrin, kvinfo and kvplay, for tools that convert MOD"
    "modules into KV files, read KV files strictly and render them, through a C++"
    "and a C interface.")
  string(JOIN "\n" CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "library of kavrin: MOD modules into KV files (development files)"
    "The headers, the static libraries (libkavrin, and libkavrin_files with the"
    "programs' safe file conversion), the CMake package (find_package(kavrin) and"
    "kavrin_add_music for a game's build) and the pkg-config file of the kavrin"
    "library.")
  # The Debian layout (compressed man pages, copyright and changelog files) is made in the
  # staging folder, so that `cmake --install` keeps its plain layout.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_layout.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/kavrin_cpack_options.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
    "set(KAVRIN_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\n"
    "set(KAVRIN_MANDIR \"${CMAKE_INSTALL_MANDIR}\")\n"
    "set(KAVRIN_DOCDATA \"${CMAKE_INSTALL_DATAROOTDIR}\")\n"
    "set(KAVRIN_PACKAGES programs kavrin library ${KAVRIN_LIBRARY_PACKAGE} development libkavrin-dev)\n"    "set(KAVRIN_INSTALL_PREFIX \"${CMAKE_INSTALL_PREFIX}\")\n"
    "set(KAVRIN_STRIP \"${CMAKE_STRIP}\")\n"
    # The Debian packages install under /usr, whatever the build was configured for; a
    # build for another prefix gives them its folders (no multiarch library folder), so
    # cpack says so.
    "if(CPACK_GENERATOR STREQUAL \"DEB\" AND NOT KAVRIN_INSTALL_PREFIX STREQUAL \"/usr\")\n"
    "  message(WARNING \"kavrin: the Debian packages are built for /usr, but this build is configured \"\n"
    "    \"for \${KAVRIN_INSTALL_PREFIX}: configure it with -DCMAKE_INSTALL_PREFIX=/usr for packages \"\n"
    "    \"with Debian's layout (the multiarch library folder)\")\n"
    "endif()\n"
    "if(CPACK_GENERATOR STREQUAL \"DEB\")\n  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"\")\nendif()\n")
endif()

include(CPack)
