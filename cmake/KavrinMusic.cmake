# kavrin_add_music(<target> SOURCES module... [OUTPUT_DIR dir] [STRICT] [ADAPT])
#
# Adds <target>, built with the game (ALL), whose custom commands convert each MOD module
# into a KV file with the kavrin program (kavrin::converter: the installed one, or the one
# built beside when kavrin is taken with add_subdirectory). A module is converted again
# only when it, or kavrin, changed. A module kavrin refuses fails the build and leaves the
# KV file it had; with STRICT a damaged module (cut short, missing patterns) fails too.
# With ADAPT each is converted as kavrin --adapt converts it: the pitches and volumes a
# tracker reaches at each row, in the same events.
#
#   SOURCES     the modules, relative to the current source folder
#   OUTPUT_DIR  where the KV files go (default: the current binary folder), relative to
#               the current binary folder; each is named as kavrin names it, the module's
#               name up to its first dot, then .kv: music/title.mod gives title.kv
#
# The target's KAVRIN_KV_FILES property lists the KV files, for install() or a copy step.
include_guard(GLOBAL)

function(kavrin_add_music target)
  cmake_parse_arguments(PARSE_ARGV 1 music "STRICT;ADAPT" "OUTPUT_DIR" "SOURCES")
  if(music_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kavrin_add_music(${target}): unknown arguments: ${music_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT music_SOURCES)
    message(FATAL_ERROR "kavrin_add_music(${target}): no SOURCES")
  endif()
  if(NOT TARGET kavrin::converter)
    message(FATAL_ERROR "kavrin_add_music(${target}): no kavrin program; find_package(kavrin) first")
  endif()
  # An alias cannot stand in DEPENDS: the target it names can.
  get_target_property(converter kavrin::converter ALIASED_TARGET)
  if(NOT converter)
    set(converter kavrin::converter)
  endif()

  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}")
  if(DEFINED music_OUTPUT_DIR)
    cmake_path(ABSOLUTE_PATH music_OUTPUT_DIR BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
               OUTPUT_VARIABLE output_dir)
  endif()
  # kavrin writes beside its target and does not make folders.
  file(MAKE_DIRECTORY "${output_dir}")

  set(options --quiet --force)
  if(music_STRICT)
    list(APPEND options --strict)
  endif()
  if(music_ADAPT)
    list(APPEND options --adapt)
  endif()
  set(outputs "")
  foreach(source IN LISTS music_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE
               OUTPUT_VARIABLE module)
    cmake_path(GET module FILENAME name)
    # kavrin gives a name without a dot the extension .MOD; the module's own name must
    # have one, so that the file converted is the file named here.
    if(NOT name MATCHES "[.]")
      message(FATAL_ERROR "kavrin_add_music(${target}): ${source}: name the module with its extension (.mod)")
    endif()
    string(REGEX REPLACE "\\..*$" "" stem "${name}")
    set(kv "${output_dir}/${stem}.kv")
    if(kv IN_LIST outputs)
      message(FATAL_ERROR "kavrin_add_music(${target}): two modules would both become ${kv}")
    endif()
    add_custom_command(OUTPUT "${kv}"
                       COMMAND ${converter} ${options} -- "${module}" "${kv}"
                       MAIN_DEPENDENCY "${module}"
                       DEPENDS ${converter}
                       COMMENT "Converting ${source} to ${stem}.kv"
                       VERBATIM)
    list(APPEND outputs "${kv}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set_target_properties(${target} PROPERTIES KAVRIN_KV_FILES "${outputs}")
endfunction()
