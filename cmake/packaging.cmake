# The packages a user downloads, made by `cpack` in a build folder from the install rules:
# on Linux a Debian package and a .tar.gz, for Windows (the cross build) a .zip with the
# three .exe files at its top beside the README, the licence and the man pages as text
# (and the library, its headers and CMake package for Windows game builds).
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
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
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
    install(FILES ${KAVRIN_MAN_TEXTS} DESTINATION .)
  else()
    message(STATUS "groff not found: the Windows package carries the man pages as roff source")
    install(FILES ${PROJECT_SOURCE_DIR}/man/kavrin.1 ${PROJECT_SOURCE_DIR}/man/kvinfo.1
                  ${PROJECT_SOURCE_DIR}/man/kvplay.1 DESTINATION .)
  endif()
else()
  set(CPACK_GENERATOR DEB TGZ)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # none for the static programs; found, not guessed
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kavrin.example.org/")
  # The Debian layout (compressed man pages, copyright and changelog files) is made in the
  # staging folder, so that `cmake --install` keeps its plain layout.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_layout.cmake)
  set(KAVRIN_DEBIAN_DOCDIR ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/kavrin_cpack_options.cmake)
  file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
    "set(KAVRIN_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")\n"
    "set(KAVRIN_MANDIR \"${CMAKE_INSTALL_MANDIR}\")\n"
    "set(KAVRIN_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")\n")
endif()

include(CPack)
