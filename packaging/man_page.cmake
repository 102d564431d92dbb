# Writes the man page of a program with help2man, from its --help and --version, and marks
# it as UTF-8 so that man-db reads the non-ASCII letters of the help text correctly.
# Run with -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DINCLUDE=... -DOUTPUT=...
execute_process(COMMAND "${HELP2MAN}" --no-info --locale=C.UTF-8 --section=1 "--name=${NAME}" "--include=${INCLUDE}" "${PROGRAM}"
                RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "help2man ${PROGRAM} failed (${status}):\n${errors}")
endif()
file(WRITE "${OUTPUT}" "'\\\" -*- coding: UTF-8 -*-\n${page}")
