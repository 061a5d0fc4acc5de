# The manual page renders, its tables through tbl, with no warning at all.
execute_process(COMMAND "${GROFF}" -t -man -ww -z "${PAGE}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "groff: status ${status}\n${out}${err}")
endif()
