# kavrin_add_music(<target> SOURCES module... [OUTPUT_DIR dir] [STRICT] [ADAPT] [NOTES]
#                  [FAIL_ON heard|any])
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
#               the current binary folder; each is named as kavrin names it: the module's
#               name up to its first dot, then .kv, in upper case where that part has no
#               lower-case letter: music/title.mod gives title.kv, CARGO.MOD gives CARGO.KV
#   NOTES       kavrin's notes of what the game plays differently, as build messages
#   FAIL_ON     fail the build, keeping the KV file it had, when the song would sound
#               different in the game (heard) or would change at all, small shifts
#               included (any), as kvinfo --mod --fail-on tells (kavrin::kvinfo)
#
# The target's KAVRIN_KV_FILES property lists the KV files, for install() or a copy step.
include_guard(GLOBAL)
set(_kavrin_music_step "${CMAKE_CURRENT_LIST_DIR}/KavrinMusicStep.cmake")

function(kavrin_add_music target)
  cmake_parse_arguments(PARSE_ARGV 1 music "STRICT;ADAPT;NOTES" "OUTPUT_DIR;FAIL_ON" "SOURCES")
  if(music_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kavrin_add_music(${target}): unknown arguments: ${music_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT music_SOURCES)
    message(FATAL_ERROR "kavrin_add_music(${target}): no SOURCES")
  endif()
  if(NOT TARGET kavrin::converter)
    message(FATAL_ERROR "kavrin_add_music(${target}): no kavrin program; find_package(kavrin) first")
  endif()
  if(DEFINED music_FAIL_ON AND NOT music_FAIL_ON MATCHES "^(heard|any)$")
    message(FATAL_ERROR "kavrin_add_music(${target}): FAIL_ON takes heard or any, not '${music_FAIL_ON}'")
  endif()
  # An alias cannot stand in DEPENDS: the target it names can.
  get_target_property(converter kavrin::converter ALIASED_TARGET)
  if(NOT converter)
    set(converter kavrin::converter)
  endif()
  set(step -DCONVERTER=$<TARGET_FILE:${converter}>)
  set(tools ${converter})
  if(music_STRICT)
    list(APPEND step -DSTRICT=ON)
  endif()
  if(music_ADAPT)
    list(APPEND step -DADAPT=ON)
  endif()
  if(music_NOTES)
    list(APPEND step -DNOTES=ON)
  endif()
  if(music_FAIL_ON)
    get_target_property(kvinfo kavrin::kvinfo ALIASED_TARGET)
    if(NOT kvinfo)
      set(kvinfo kavrin::kvinfo)
    endif()
    list(APPEND step -DKVINFO=$<TARGET_FILE:${kvinfo}> -DFAIL_ON=${music_FAIL_ON})
    list(APPEND tools ${kvinfo})
  endif()

  set(output_dir "${CMAKE_CURRENT_BINARY_DIR}")
  if(DEFINED music_OUTPUT_DIR)
    cmake_path(ABSOLUTE_PATH music_OUTPUT_DIR BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE
               OUTPUT_VARIABLE output_dir)
  endif()
  # kavrin writes beside its target and does not make folders.
  file(MAKE_DIRECTORY "${output_dir}")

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
    # kavrin's extension is lower case where the name before its first dot has a
    # lower-case letter a to z (where nothing stands before it, the whole name decides).
    string(REGEX REPLACE "\\..*$" "" stem "${name}")
    set(case_from "${stem}")
    if(stem STREQUAL "")
      set(case_from "${name}")
    endif()
    if(case_from MATCHES "[a-z]")
      set(kv_name "${stem}.kv")
    else()
      set(kv_name "${stem}.KV")
    endif()
    set(kv "${output_dir}/${kv_name}")
    if(kv IN_LIST outputs)
      message(FATAL_ERROR "kavrin_add_music(${target}): two modules would both become ${kv}")
    endif()
    add_custom_command(OUTPUT "${kv}"
                       COMMAND ${CMAKE_COMMAND} ${step} "-DMODULE=${module}" "-DKV=${kv}"
                               -P "${_kavrin_music_step}"
                       MAIN_DEPENDENCY "${module}"
                       DEPENDS ${tools} "${_kavrin_music_step}"
                       COMMENT "Converting ${source} to ${kv_name}"
                       VERBATIM)
    list(APPEND outputs "${kv}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set_target_properties(${target} PROPERTIES KAVRIN_KV_FILES "${outputs}")
endfunction()
