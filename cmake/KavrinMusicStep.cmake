# One module of kavrin_add_music(), run by its custom command: the gate first (FAIL_ON,
# through kvinfo --mod --fail-on), then the conversion (kavrin, which replaces the KV
# file only once it is complete), with what either says shown as the build's messages,
# as the program wrote it (message(NOTICE) leaves lines as they are; an error's own
# message would be broken to fit a width).
#   cmake -DCONVERTER=kavrin -DMODULE=in.mod -DKV=out.kv [-DSTRICT=ON] [-DADAPT=ON] [-DNOTES=ON]
#         [-DKVINFO=kvinfo -DFAIL_ON=heard|any] -P KavrinMusicStep.cmake
cmake_minimum_required(VERSION 3.25)

# With ADAPT the gate and the notes weigh what still differs once the song is adapted.
set(adapt "")
if(ADAPT)
  set(adapt --adapt)
endif()

if(FAIL_ON)
  execute_process(COMMAND "${KVINFO}" --mod ${adapt} --fail-on "${FAIL_ON}" -- "${MODULE}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE errors)
  if(status EQUAL 2)
    if(FAIL_ON STREQUAL "heard")
      set(why "would sound different in the game")
    else()
      set(why "would change in the conversion")
    endif()
    message(NOTICE "${report}${errors}")
    message(FATAL_ERROR "${MODULE} ${why} (FAIL_ON ${FAIL_ON}); the KV file is left as it was")
  elseif(NOT status EQUAL 0 AND NOT status EQUAL 1)
    # 1: the module is refused, which the conversion below says in kavrin's words.
    message(NOTICE "${errors}")
    message(FATAL_ERROR "kvinfo --mod failed on ${MODULE} (${status})")
  endif()
endif()

set(options --force ${adapt})
if(STRICT)
  list(APPEND options --strict)
endif()
# Without NOTES, --quiet: the banner and the progress go (to standard output, dropped
# here either way) and so do the notes of what the game plays differently; warnings of
# damage stay.
if(NOT NOTES)
  list(APPEND options --quiet)
endif()
execute_process(COMMAND "${CONVERTER}" ${options} -- "${MODULE}" "${KV}"
                RESULT_VARIABLE status OUTPUT_VARIABLE ignored ERROR_VARIABLE said)
string(REGEX REPLACE "\n$" "" said "${said}")
if(NOT status EQUAL 0)
  message(NOTICE "${said}")
  message(FATAL_ERROR "kavrin did not convert ${MODULE}")
endif()
if(NOT said STREQUAL "")
  message(NOTICE "${said}")
endif()
