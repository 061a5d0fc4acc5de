# Builds the example program against the installed package (or with mkqel
# as a subproject when MKQEL_SOURCE_DIR is set), compiled as LANGUAGE, runs
# it and compares what it prints with EXPECTED.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
if(LANGUAGE STREQUAL "CXX")
  set(as_cxx ON)
else()
  set(as_cxx OFF)
endif()
if(MKQEL_SOURCE_DIR)
  set(mkqel "-DMKQEL_SOURCE_DIR=${MKQEL_SOURCE_DIR}")
else()
  set(mkqel "-DCMAKE_PREFIX_PATH=${PREFIX}")
endif()
configure_project("${SOURCE}" "${BINARY}" "${mkqel}" "-DSHOW_ICON_AS_CXX=${as_cxx}")
# Four jobs: a build of mkqel within is among the longest steps of the suite.
run_checked("${CMAKE_COMMAND}" --build "${BINARY}" --parallel 4 --verbose)
set(log "${run_output}")
# The build folder was new, so an icon source in it was written by this build.
file(GLOB_RECURSE converted "${BINARY}/*/arrow.qel")
if(NOT converted)
  message(FATAL_ERROR "the icon was not converted in the build:\n${log}")
endif()
# The program must have been compiled by the compiler of LANGUAGE.
if(as_cxx)
  set(compiler "${CXX_COMPILER}")
else()
  set(compiler "${C_COMPILER}")
endif()
string(FIND "${log}" "${compiler} " at)
if(at EQUAL -1 OR NOT log MATCHES "show_icon.c")
  message(FATAL_ERROR "show_icon.c was not compiled with ${compiler}:\n${log}")
endif()

check_show_icon(COMMAND "${BINARY}/show_icon")

# With mkqel built inside it, the consumer's own build is its own: no build
# type set for it, none of mkqel's flags on its code, and nothing of
# mkqel's in its install.
if(MKQEL_SOURCE_DIR)
  file(STRINGS "${BINARY}/CMakeCache.txt" build_type REGEX "^CMAKE_BUILD_TYPE:")
  if(NOT build_type MATCHES "^CMAKE_BUILD_TYPE:[A-Z]*=$")
    message(FATAL_ERROR "mkqel set the consumer's build type: ${build_type}")
  endif()
  string(REGEX MATCH "[^\n]*-c [^\n]*show_icon.c" compile "${log}")
  if(compile MATCHES "-Wpedantic|-NDEBUG|-O2")
    message(FATAL_ERROR "mkqel's flags reached the consumer's code: ${compile}")
  endif()
  # Of mkqel's programs, the parent's default build made qeltool alone:
  # no mkqel, no tests, no benchmark.
  set(mkqel_build "${BINARY}/mkqel")  # add_subdirectory's; FetchContent's:
  if(NOT IS_DIRECTORY "${mkqel_build}")
    set(mkqel_build "${BINARY}/_deps/mkqel-build")
  endif()
  file(GLOB_RECURSE made LIST_DIRECTORIES false RELATIVE "${mkqel_build}" "${mkqel_build}/*")
  set(programs "")
  foreach(file IN LISTS made)
    if(NOT file MATCHES "CMakeFiles/" AND NOT file MATCHES "\\.")
      execute_process(COMMAND test -x "${mkqel_build}/${file}" RESULT_VARIABLE not_executable)
      if(not_executable EQUAL 0)
        list(APPEND programs "${file}")
      endif()
    endif()
  endforeach()
  if(NOT programs STREQUAL "qeltool")
    message(FATAL_ERROR "below a parent, mkqel's default build made: ${programs}")
  endif()
  run_checked("${CMAKE_COMMAND}" --install "${BINARY}" --prefix "${BINARY}/installed")
  file(GLOB_RECURSE installed "${BINARY}/installed/*")
  if(installed)
    message(FATAL_ERROR "the consumer's install holds mkqel's files: ${installed}")
  endif()
endif()
