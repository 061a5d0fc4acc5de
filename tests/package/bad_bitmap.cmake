# A consumer whose bitmap stops converting: the build that converted GOOD
# fails once the bitmap is cut short, shows mkqel's message, and leaves no
# icon source behind (neither the old one nor a partial one).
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
]=])
file(WRITE "${source}/main.c"
  "#include \"icon.qel\"\nint main(void) { return icon_bits[0] == 1 ? 0 : 1; }\n")
configure_file("${GOOD}" "${source}/icon.bmp" COPYONLY)
configure_project("${source}" "${build}" "-DCMAKE_PREFIX_PATH=${PREFIX}")
run_checked("${CMAKE_COMMAND}" --build "${build}")
set(qel "${build}/mkqel_icons/icon.qel")
if(NOT EXISTS "${qel}")
  message(FATAL_ERROR "no icon source after a good build:\n${run_output}")
endif()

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
if(NOT "${out}${err}" MATCHES "Conversion failed")
  message(FATAL_ERROR "mkqel's message is not shown:\n${out}${err}")
endif()
if(EXISTS "${qel}" OR EXISTS "${qel}.part")
  message(FATAL_ERROR "an icon source was left behind after the failed build")
endif()
