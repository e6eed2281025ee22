# Run by cpack after the install into its staging folder, before each package is made.
# For the Debian package: man pages compressed, README and LICENSE replaced by the
# copyright and changelog files that Debian's policy asks for. Other packages keep the
# plain layout.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
include(${CPACK_PROJECT_CONFIG_FILE})
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(EXISTS "${root}/usr")
  set(prefix "${root}/usr")
else()
  set(prefix "${root}")
endif()

find_program(GZIP gzip REQUIRED)
file(GLOB pages "${prefix}/${KAVRIN_MANDIR}/man*/*.[1-9]")
foreach(page ${pages})
  execute_process(COMMAND ${GZIP} -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(doc "${prefix}/${KAVRIN_DOCDIR}")
file(READ "${KAVRIN_SOURCE_DIR}/LICENSE" licence)
file(WRITE "${doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: kavrin\n\n"
  "Files: *\nCopyright: 2026 the kavrin developers\nLicense: Expat\n")
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" body "${licence}")
string(REGEX REPLACE "\n\n" "\n.\n" body "${body}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" body "${body}")
file(APPEND "${doc}/copyright" " ${body}")
file(REMOVE "${doc}/LICENSE")

# The programs are static on purpose (loading the shared C++ runtime cost a fifth of a
# conversion's time): said once to lintian instead of on every check.
file(WRITE "${prefix}/share/lintian/overrides/kavrin"
  "# Linked statically on purpose: the shared C++ runtime's loading costs a fifth of a conversion.\n"
  "kavrin: statically-linked-binary [usr/bin/*]\n")

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
  "kavrin (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
execute_process(COMMAND ${GZIP} -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
