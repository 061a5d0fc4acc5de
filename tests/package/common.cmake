# Helpers for the package tests, which run as cmake -P scripts.

# Runs a command; stops the test with its output when it fails.
function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}${err}")
  endif()
  set(run_output "${out}${err}" PARENT_SCOPE)
endfunction()

# Configures a project for the tests with the compilers of mkqel's build.
function(configure_project source binary)
  file(REMOVE_RECURSE "${binary}")
  run_checked("${CMAKE_COMMAND}" -S "${source}" -B "${binary}" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    ${ARGN})
endfunction()

# Runs the example program (COMMAND, behind an emulator for another target)
# and stops the test unless it succeeds and prints what EXPECTED holds.
# execute_process gives a Windows program's CRLF line ends as LF.
function(check_show_icon)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "COMMAND")
  execute_process(COMMAND ${ARG_COMMAND} RESULT_VARIABLE status
    OUTPUT_VARIABLE printed ERROR_VARIABLE errors)
  file(READ "${EXPECTED}" expected)
  if(NOT status EQUAL 0 OR NOT printed STREQUAL expected)
    message(FATAL_ERROR "show_icon printed (status ${status}):\n${printed}\n${errors}\nexpected:\n${expected}")
  endif()
endfunction()
