# A consumer of mkqel_add_icon's options and failures: NAME and OUTPUT
# place the icon source; a name that is no C identifier is refused when
# configuring; and a build whose bitmap is cut short fails, shows mkqel's
# message, and leaves no icon source behind (neither the old one nor a
# partial one).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(source "${BINARY}/source")
set(build "${BINARY}/build")
file(REMOVE_RECURSE "${BINARY}")
file(MAKE_DIRECTORY "${source}")
file(WRITE "${source}/CMakeLists.txt" [=[
cmake_minimum_required(VERSION 3.17)
project(bad_bitmap LANGUAGES C)
find_package(mkqel CONFIG REQUIRED)
add_executable(app main.c)
mkqel_add_icon(app ${CMAKE_CURRENT_SOURCE_DIR}/icon.bmp)
mkqel_add_icon(app good.bmp NAME second OUTPUT generated/second_icon.qel)
if(BAD_NAME)
  mkqel_add_icon(app my-icon.bmp)
endif()
]=])
file(WRITE "${source}/main.c" [=[
#include "icon.qel"
#include "second_icon.qel"
int main(void) { return icon_bits[0] == 1 && second_bits[0] == 1 ? 0 : 1; }
]=])
configure_file("${GOOD}" "${source}/icon.bmp" COPYONLY)
configure_file("${GOOD}" "${source}/good.bmp" COPYONLY)

# The name taken from my-icon.bmp is no C identifier: caught before any
# build.
configure_file("${GOOD}" "${source}/my-icon.bmp" COPYONLY)
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}" -G "${GENERATOR}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${PREFIX}" -DBAD_NAME=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0 OR NOT err MATCHES "icon name \"my-icon\" is not a C identifier")
  message(FATAL_ERROR "a bad icon name was not refused:\n${out}${err}")
endif()

configure_project("${source}" "${build}" "-DCMAKE_PREFIX_PATH=${PREFIX}")
run_checked("${CMAKE_COMMAND}" --build "${build}")
set(qel "${build}/mkqel_icons/icon.qel")
foreach(file "${qel}" "${build}/generated/second_icon.qel")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no ${file} after a good build:\n${run_output}")
  endif()
endforeach()
run_checked("${build}/app")

# Only the first 66 bytes: the headers, the palette and the first row of
# pixels. The pause gives the bitmap a newer time even on file systems
# that keep whole seconds.
execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1)
execute_process(COMMAND head -c 66 "${GOOD}" OUTPUT_FILE "${source}/icon.bmp")
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the build of a cut bitmap succeeded:\n${out}${err}")
endif()
# CMake wraps a long message at its spaces, wherever they fall.
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
if(NOT said MATCHES "Conversion failed")
  message(FATAL_ERROR "mkqel's message is not shown:\n${out}${err}")
endif()
if(EXISTS "${qel}" OR EXISTS "${qel}.part")
  message(FATAL_ERROR "an icon source was left behind after the failed build")
endif()
