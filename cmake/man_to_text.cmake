# Renders one man page to plain text (no bold or underline overstrikes), in ASCII alone,
# so that `type kavrin.txt` reads right in any code page: cmake -P with GROFF, PAGE and
# TEXT set.
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${PAGE}
                OUTPUT_FILE ${TEXT} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff failed on ${PAGE}: ${errors}")
endif()
