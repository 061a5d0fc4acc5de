# The manual page renders, its tables through tbl, with no warning at all:
# as groff checks it, and as man sets it on a terminal of 80 columns
# (a line of 78), where a table wider than the line is a warning too.
execute_process(COMMAND "${GROFF}" -t -man -ww -z "${PAGE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "groff: status ${status}\n${out}${err}")
endif()
execute_process(COMMAND "${GROFF}" -t -man -Tutf8 -ww -rLL=78n "${PAGE}"
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${err}" STREQUAL "")
  message(FATAL_ERROR "groff at 80 columns: status ${status}\n${err}")
endif()
