# The example program built by Meson or by make (TOOL) against the
# installed qeltool, found through pkg-config: it must run PREFIX's qeltool,
# named whole though the path holds a space, and print what it prints when
# CMake builds it; and, with qeltool found on the PATH, a cut bitmap must
# fail the build with qeltool's message and leave no icon source behind.
# A package unpacked under another root (SYSROOT; PREFIX is in it) is found
# as pkg-config finds one: with PKG_CONFIG_SYSROOT_DIR.
#
#   cmake -DTOOL=meson|make -DPREFIX=<prefix> [-DSYSROOT=<root>] -DEXAMPLES=<examples>
#         -DCUT=<cut bitmap> -DEXPECTED=<output> -DBINARY=<folder>
#         [-DMESON=.. -DNINJA=.. | -DMAKE=..] -P other_builds.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(path "$ENV{PATH}")
file(REMOVE_RECURSE "${BINARY}")

# A copy of the examples with each bitmap given, and a build of it.
function(build_examples copy arrow)
  file(MAKE_DIRECTORY "${copy}/meson" "${copy}/make")
  foreach(file show_icon.c colours.bmp badge.png meson/meson.build make/Makefile)
    configure_file("${EXAMPLES}/${file}" "${copy}/${file}" COPYONLY)
  endforeach()
  configure_file("${arrow}" "${copy}/arrow.bmp" COPYONLY)
  if(TOOL STREQUAL "meson")
    run_checked("${MESON}" setup "${copy}/build" "${copy}/meson")
    set(setup "${run_output}" PARENT_SCOPE)
    execute_process(COMMAND "${NINJA}" -C "${copy}/build"
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(program "${copy}/build/show_icon" PARENT_SCOPE)
  else()
    execute_process(COMMAND "${MAKE}" -C "${copy}/make"
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(program "${copy}/make/show_icon" PARENT_SCOPE)
  endif()
  set(status "${status}" PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

set(ENV{PKG_CONFIG_PATH} "${PREFIX}/share/pkgconfig")
if(SYSROOT)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${SYSROOT}")
endif()
build_examples("${BINARY}/good" "${EXAMPLES}/arrow.bmp")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ${TOOL} build failed:\n${output}")
endif()
if(TOOL STREQUAL "meson")
  string(FIND "${setup}" "Program ${PREFIX}/bin/qeltool found: YES" ran)
  if(NOT setup MATCHES "dependency mkqel found: YES" OR ran EQUAL -1)
    message(FATAL_ERROR "Meson did not find ${PREFIX}/bin/qeltool through pkg-config:\n${setup}")
  endif()
else()
  string(FIND "${output}" "\"${PREFIX}/bin/qeltool\" convert " ran)
  if(ran EQUAL -1)
    message(FATAL_ERROR "make did not run ${PREFIX}/bin/qeltool, which pkg-config names:\n${output}")
  endif()
endif()
check_show_icon(COMMAND "${program}")

unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
set(ENV{PATH} "${PREFIX}/bin:${path}")

build_examples("${BINARY}/cut" "${CUT}")
if(status EQUAL 0 OR NOT "\n${output}" MATCHES
    "\nqeltool: [^\n]*arrow.bmp: the file is 4 bytes short of the end of its pixel data\n")
  message(FATAL_ERROR "the ${TOOL} build of a cut bitmap did not fail with qeltool's message:\n${output}")
endif()
file(GLOB_RECURSE left "${BINARY}/cut/*arrow.qel*")
if(left)
  message(FATAL_ERROR "the failed ${TOOL} build left ${left}")
endif()
