# Run by cpack after the install into its staging folder, before the packages are made.
# For the Debian packages, in each component's folder: man pages compressed, and the
# copyright and changelog files that Debian's policy asks of every package, in its own
# doc folder (the README and LICENSE give way to them). Other packages keep the plain
# layout.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_PROJECT_CONFIG_FILE})
find_program(GZIP gzip REQUIRED)

file(READ "${KAVRIN_SOURCE_DIR}/LICENSE" licence)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" body "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" body "${body}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" body "${body}")
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)

# KAVRIN_PACKAGES: component, package, component, package...
set(pairs ${KAVRIN_PACKAGES})
while(pairs)
  list(POP_FRONT pairs component package)
  set(prefix "${CPACK_TEMPORARY_DIRECTORY}/${component}/usr")
  if(NOT EXISTS "${prefix}")
    continue()
  endif()
  file(GLOB pages "${prefix}/${KAVRIN_MANDIR}/man*/*.[1-9]")
  foreach(page ${pages})
    execute_process(COMMAND ${GZIP} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()

  set(doc "${prefix}/${KAVRIN_DOCDATA}/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(REMOVE "${doc}/LICENSE")
  file(WRITE "${doc}/copyright"
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: kavrin\n\n"
    "Files: *\nCopyright: 2026 the kavrin developers\nLicense: Expat\n ${body}")
  file(WRITE "${doc}/changelog"
    "kavrin (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
    " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
  execute_process(COMMAND ${GZIP} -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)

  # Debian's static libraries carry no debug sections (cpack strips only programs and
  # shared libraries).
  if(component STREQUAL "development")
    file(GLOB_RECURSE archives "${prefix}/lib/*.a")
    foreach(archive ${archives})
      execute_process(COMMAND ${KAVRIN_STRIP} --strip-debug --remove-section=.comment --remove-section=.note
                              --enable-deterministic-archives "${archive}" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()

  # The programs are static on purpose (loading the shared C++ runtime cost a fifth of a
  # conversion's time): said once to lintian instead of on every check.
  if(component STREQUAL "programs")
    file(WRITE "${prefix}/${KAVRIN_DOCDATA}/lintian/overrides/${package}"
      "# Linked statically on purpose: the shared C++ runtime's loading costs a fifth of a conversion.\n"
      "${package}: statically-linked-binary [usr/bin/*]\n")
  endif()
  # cpack writes maintainer scripts that call ldconfig for any library in /usr/lib, and
  # offers no trigger instead.
  if(component STREQUAL "library")
    file(WRITE "${prefix}/${KAVRIN_DOCDATA}/lintian/overrides/${package}"
      "# The maintainer scripts are cpack's own, which call ldconfig for a library in /usr/lib.\n"
      "${package}: maintscript-calls-ldconfig [postinst]\n"
      "${package}: maintscript-calls-ldconfig [postrm]\n")
  endif()
endwhile()
