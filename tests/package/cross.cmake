# Cross-compiles the example program for another target with TOOLCHAIN and
# runs it there through RUNNER (wine, or qemu), which must print the icons
# it embedded. How the consumer gets its qeltool is KIND:
#   installed  the package installed in PREFIX, whose commands run here;
#   given      mkqel built inside it, with QELTOOL_EXECUTABLE=QELTOOL;
#   host       mkqel built inside it, building a qeltool for this machine;
#   stop       mkqel built inside it, with neither: configuring must stop
#              with a message that asks for QELTOOL_EXECUTABLE.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

if(KIND STREQUAL "installed")
  # A toolchain file looks for packages in the target's root folder only:
  # the package's own folder is named.
  set(args "-Dmkqel_DIR=${PREFIX}/${LIBDIR}/cmake/mkqel")
else()
  set(args "-DMKQEL_SOURCE_DIR=${MKQEL_SOURCE_DIR}")
  if(KIND STREQUAL "given")
    list(APPEND args "-DQELTOOL_EXECUTABLE=${QELTOOL}")
  elseif(KIND STREQUAL "stop")
    list(APPEND args "-DMKQEL_HOST_QELTOOL=OFF")
  endif()
endif()

file(REMOVE_RECURSE "${BINARY}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -G "${GENERATOR}"
    "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" ${args}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(KIND STREQUAL "stop")
  if(status EQUAL 0)
    message(FATAL_ERROR "configuring went on without a qeltool for this machine:\n${out}${err}")
  endif()
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${err}")
  if(NOT said MATCHES "mkqel_add_icon: this cross build's qeltool runs only on its target; set QELTOOL_EXECUTABLE")
    message(FATAL_ERROR "configuring stopped, but not for want of QELTOOL_EXECUTABLE:\n${out}${err}")
  endif()
  return()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring failed (${status}):\n${out}${err}")
endif()
# Four jobs: a build of qeltool within is among the longest steps of the suite.
run_checked("${CMAKE_COMMAND}" --build "${BINARY}" --parallel 4 --target show_icon --verbose)
set(log "${run_output}")

# The icons came from a qeltool that runs here: the installed one, the one
# given, or the one built for this machine, never the target's own.
if(KIND STREQUAL "installed")
  set(tool "${PREFIX}/bin/qeltool")
elseif(KIND STREQUAL "given")
  set(tool "${QELTOOL}")
else()
  set(tool "${BINARY}/mkqel/host/bin/qeltool")
endif()
# Makefiles name a program inside the build folder by a relative path, and
# quote a path that holds a space.
file(RELATIVE_PATH relative "${BINARY}" "${tool}")
set(found FALSE)
foreach(form "${tool}" "\"${tool}\"" "${relative}" "\"${relative}\"")
  string(FIND "${log}" "${form} convert" at)
  if(NOT at EQUAL -1)
    set(found TRUE)
  endif()
endforeach()
if(NOT found)
  message(FATAL_ERROR "the icons were not converted by ${tool}:\n${log}")
endif()

file(GLOB program "${BINARY}/show_icon" "${BINARY}/show_icon.exe")
if(NOT program)
  message(FATAL_ERROR "no show_icon was built in ${BINARY}:\n${log}")
endif()
check_show_icon(COMMAND ${RUNNER} ${program})
