# The example game (examples/game) against the installed package: kavrin_add_music builds
# the KV files (the bytes kavrin writes), converts again only the module that was
# touched, fails on a module kavrin refuses, and with STRICT on a damaged one; names the
# KV files as kavrin does (CARGO.MOD gives CARGO.KV), shows kavrin's notes with NOTES, and
# with FAIL_ON fails on a module the game would play differently (heard: audibly; any:
# also by a small shift), keeping the KV file it had; ADAPT writes what kavrin --adapt
# writes.
#   cmake -DSOURCE_DIR=... -DWORK=... -DGENERATOR=... -DCXX=... [-DFLAGS=...] -DPREFIX=...
#         -DMODULES=<make_game_modules> -P game.cmake
include(${CMAKE_CURRENT_LIST_DIR}/build_project.cmake)
set(game "${WORK}/game")
set(build "${WORK}/game-build")
set(kavrin "${PREFIX}/bin/kavrin")
file(REMOVE_RECURSE "${game}")
file(COPY "${SOURCE_DIR}/examples/game/" DESTINATION "${game}")
file(MAKE_DIRECTORY "${game}/music" "${WORK}/modules")
run_or_fail("make_game_modules" "${MODULES}" "${WORK}/modules")
foreach(name title level1)
  file(COPY_FILE "${WORK}/modules/${name}.mod" "${game}/music/${name}.mod")
endforeach()

configure_project("${game}" "${build}" "-DCMAKE_PREFIX_PATH=${PREFIX}")
build_project("${build}" output status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the game's first build failed:\n${output}")
endif()
foreach(name title level1)
  run_or_fail("kavrin" "${kavrin}" --quiet --force -- "${game}/music/${name}.mod" "${WORK}/${name}.kv")
  expect_same_file("${WORK}/${name}.kv" "${build}/data/${name}.kv")
endforeach()
run_or_fail("the level editor" "${build}/level_editor")

# Touched: that module alone is converted again.
build_project("${build}" output status)
if(output MATCHES "Converting")
  message(FATAL_ERROR "a build with nothing changed converted again:\n${output}")
endif()
file(TOUCH "${game}/music/level1.mod")
build_project("${build}" output status)
if(NOT status EQUAL 0 OR NOT output MATCHES "Converting music/level1.mod" OR output MATCHES "title")
  message(FATAL_ERROR "after touching level1.mod, status ${status}:\n${output}")
endif()

# Refused: the build fails, names the reason, and keeps the KV file it had.
file(COPY_FILE "${WORK}/modules/refused.mod" "${game}/music/level1.mod")
build_project("${build}" output status)
if(status EQUAL 0 OR NOT output MATCHES "65534")
  message(FATAL_ERROR "a refused module did not fail the build (status ${status}):\n${output}")
endif()
expect_same_file("${WORK}/level1.kv" "${build}/data/level1.kv")
file(COPY_FILE "${WORK}/modules/level1.mod" "${game}/music/level1.mod")

# Damaged: converted without STRICT, refused with it. The build configures itself again.
file(COPY_FILE "${WORK}/modules/damaged.mod" "${game}/music/damaged.mod")
file(APPEND "${game}/CMakeLists.txt"
     "kavrin_add_music(lenient_music SOURCES music/damaged.mod OUTPUT_DIR lenient)\n"
     "kavrin_add_music(strict_music SOURCES music/damaged.mod OUTPUT_DIR strict STRICT)\n")
build_project("${build}" output status --target lenient_music)
if(NOT status EQUAL 0 OR NOT EXISTS "${build}/lenient/damaged.kv")
  message(FATAL_ERROR "a damaged module failed the build without STRICT (status ${status}):\n${output}")
endif()
build_project("${build}" output status --target strict_music)
# kavrin's own lines reach the build's output whole.
if(status EQUAL 0 OR NOT output MATCHES "damaged, not converted \\(--strict\\)" OR EXISTS "${build}/strict/damaged.kv")
  message(FATAL_ERROR "a damaged module did not fail the STRICT build (status ${status}):\n${output}")
endif()

# Named as kavrin names them; the notes as the build's messages.
foreach(name slight.mod heard.mod CARGO.MOD)
  file(COPY_FILE "${WORK}/modules/${name}" "${game}/music/${name}")
endforeach()
file(APPEND "${game}/CMakeLists.txt"
     "kavrin_add_music(named_music SOURCES music/CARGO.MOD music/heard.mod OUTPUT_DIR named NOTES)\n"
     "kavrin_add_music(heard_gate SOURCES music/slight.mod OUTPUT_DIR gate_heard FAIL_ON heard)\n"
     "kavrin_add_music(heard_gate_fails SOURCES music/heard.mod OUTPUT_DIR gate_heard_fails FAIL_ON heard)\n"
     "kavrin_add_music(any_gate SOURCES music/slight.mod OUTPUT_DIR gate_any FAIL_ON any)\n")
build_project("${build}" output status --target named_music)
if(NOT status EQUAL 0 OR NOT EXISTS "${build}/named/CARGO.KV" OR NOT EXISTS "${build}/named/heard.kv"
   OR NOT output MATCHES "vibrato")
  message(FATAL_ERROR "NOTES, or the names kavrin gives (status ${status}):\n${output}")
endif()
run_or_fail("kavrin" "${kavrin}" --quiet --force -- "${game}/music/CARGO.MOD" "${WORK}/cargo.kv")
expect_same_file("${WORK}/cargo.kv" "${build}/named/CARGO.KV")
build_project("${build}" output status --target heard_gate)
if(NOT status EQUAL 0 OR NOT EXISTS "${build}/gate_heard/slight.kv")
  message(FATAL_ERROR "FAIL_ON heard failed on a module with only a small shift (status ${status}):\n${output}")
endif()
foreach(gate heard_gate_fails any_gate)
  build_project("${build}" output status --target ${gate})
  # CMake breaks an error's message to fit a width: the words are looked for across it.
  string(REGEX REPLACE "[ \t\n]+" " " flat "${output}")
  if(status EQUAL 0 OR NOT flat MATCHES "FAIL_ON (heard|any)" OR NOT output MATCHES "vibrato|odd speed")
    message(FATAL_ERROR "${gate} did not fail the build (status ${status}):\n${output}")
  endif()
endforeach()
if(EXISTS "${build}/gate_heard_fails/heard.kv" OR EXISTS "${build}/gate_any/slight.kv")
  message(FATAL_ERROR "a gate that failed left a KV file")
endif()

# ADAPT: the bytes kavrin --adapt writes.
file(APPEND "${game}/CMakeLists.txt"
     "kavrin_add_music(adapted_music SOURCES music/title.mod OUTPUT_DIR adapted ADAPT)\n")
build_project("${build}" output status --target adapted_music)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ADAPT build failed (status ${status}):\n${output}")
endif()
run_or_fail("kavrin --adapt" "${kavrin}" --quiet --force --adapt -- "${game}/music/title.mod" "${WORK}/title-adapted.kv")
expect_same_file("${WORK}/title-adapted.kv" "${build}/adapted/title.kv")

file(REMOVE_RECURSE "${game}" "${build}" "${WORK}/modules")
