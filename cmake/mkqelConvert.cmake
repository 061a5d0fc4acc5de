# Runs one conversion for mkqel_add_icon: cmake -DMKQEL=... -DBITMAP=...
# -DOUTPUT=... -DNAME=... -P mkqelConvert.cmake
#
# The icon source is written beside OUTPUT and moved into place only when
# mkqel ended with status 0 and wrote no message, so a failed conversion
# leaves neither a partial file nor the previous one.
foreach(var MKQEL BITMAP OUTPUT NAME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "mkqelConvert.cmake: ${var} is not set")
  endif()
endforeach()

set(partial "${OUTPUT}.part")
file(REMOVE "${OUTPUT}" "${partial}")
execute_process(
  COMMAND "${MKQEL}" "${BITMAP}" "${partial}" "${NAME}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT status STREQUAL "0" OR NOT err STREQUAL "" OR NOT out STREQUAL "")
  file(REMOVE "${partial}")
  string(STRIP "${err}${out}" said)
  message(FATAL_ERROR "mkqel could not convert ${BITMAP} (status ${status}): ${said}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
