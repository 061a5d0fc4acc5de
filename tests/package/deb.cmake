# The Debian package as a user meets it: cpack -G DEB makes it; it holds
# exactly the files below and depends on what its programs link or load; its
# mkqel.pc names /usr/bin/qeltool; unpacked into a scratch root with
# dpkg -x, its qeltool converts the example, and the CMake consumer, the
# Meson example and the make example build against that tree (pkg-config
# told it is under that root); lintian reports no error (its output is
# printed); in a hardened build, hardening-check passes both commands;
# the commands are stripped of the compilers' notes (.comment, .note).
#
#   cmake -DBUILD_DIR=<mkqel build> -DBINARY=<folder> -DSOURCE=<mkqel source>
#         -DVERSION=.. -DCONFIG=<build type, lower case> -DHAS_PNG=ON|OFF -DHAS_GIF=ON|OFF
#         -DLOADED=<the packages of the libraries qeltool loads on first use>
#         -DCPACK=.. -DDPKG=.. -DDPKG_DEB=.. [-DLINTIAN=..] [-DHARDENING_CHECK=..] [-DREADELF=..]
#         -DGENERATOR=.. -DC_COMPILER=.. -DCXX_COMPILER=.. [-DMESON=.. -DNINJA=..] [-DMAKE=..]
#         -P deb.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${BINARY}")
file(MAKE_DIRECTORY "${BINARY}")

run_checked("${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${BINARY}/out")
run_checked("${DPKG}" --print-architecture)
string(STRIP "${run_output}" arch)
set(deb "${BINARY}/out/mkqel_${VERSION}_${arch}.deb")
if(NOT EXISTS "${deb}")
  file(GLOB made "${BINARY}/out/*.deb")
  message(FATAL_ERROR "no ${deb}; cpack made: ${made}")
endif()

# Its files, exactly.
run_checked("${DPKG_DEB}" -c "${deb}")
string(REGEX REPLACE "\n$" "" listing "${run_output}")
string(REPLACE "\n" ";" lines "${listing}")
set(files "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* \\./" "/" path "${line}")
  if(NOT path MATCHES "/$")
    list(APPEND files "${path}")
  endif()
endforeach()
set(expected
  /usr/bin/mkqel
  /usr/bin/qeltool
  /usr/lib/cmake/mkqel/MkqelAddIcon.cmake
  /usr/lib/cmake/mkqel/mkqelConfig.cmake
  /usr/lib/cmake/mkqel/mkqelConfigVersion.cmake
  /usr/lib/cmake/mkqel/mkqelTargets-${CONFIG}.cmake
  /usr/lib/cmake/mkqel/mkqelTargets.cmake
  /usr/share/doc/mkqel/changelog.gz
  /usr/share/doc/mkqel/copyright
  /usr/share/man/man1/mkqel.1.gz
  /usr/share/man/man1/qeltool.1.gz
  /usr/share/pkgconfig/mkqel.pc)
list(SORT files)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the package holds:\n${listing}\nnot:\n${expected}")
endif()
run_checked("${DPKG_DEB}" -f "${deb}" Depends)
set(depends "${run_output}")
if(NOT depends MATCHES "libc6" OR (HAS_PNG AND NOT depends MATCHES "libpng16-16")
    OR (HAS_GIF AND NOT depends MATCHES "libgif7"))
  message(FATAL_ERROR "the package depends on: ${depends}")
endif()
# The libraries qeltool loads on first use, which dpkg-shlibdeps cannot
# see: each package the build found them in, by its whole name.
foreach(package IN LISTS LOADED)
  if(NOT ", ${depends}," MATCHES ", ${package}[ ,]")
    message(FATAL_ERROR "the package depends on: ${depends}, not on ${package}")
  endif()
endforeach()

# Unpacked into a scratch root, whose path holds a space: its qeltool
# converts the example as this build's does.
set(root "${BINARY}/unpacked root")
run_checked("${DPKG}" -x "${deb}" "${root}")
set(prefix "${root}/usr")
file(STRINGS "${prefix}/share/pkgconfig/mkqel.pc" pc_prefix REGEX "^prefix=")
if(NOT pc_prefix STREQUAL "prefix=/usr")
  message(FATAL_ERROR "the package's mkqel.pc says ${pc_prefix}, not prefix=/usr")
endif()
# Every protection but the control-flow marks, which Debian's own start
# files lack here.
if(HARDENING_CHECK)
  run_checked("${HARDENING_CHECK}" --nocfprotection "${prefix}/bin/mkqel" "${prefix}/bin/qeltool")
  message(STATUS "hardening-check:\n${run_output}")
endif()
if(READELF)
  foreach(program mkqel qeltool)
    run_checked("${READELF}" -S -W "${prefix}/bin/${program}")
    if(run_output MATCHES " \\.comment | \\.note ")
      message(FATAL_ERROR "the package's ${program} keeps the compilers' notes:\n${run_output}")
    endif()
  endforeach()
endif()
run_checked("${prefix}/bin/qeltool" convert "${SOURCE}/examples/arrow.bmp" "${BINARY}/arrow.qel" arrow)
run_checked("${BUILD_DIR}/qeltool" convert "${SOURCE}/examples/arrow.bmp" "${BINARY}/built.qel" arrow)
file(READ "${BINARY}/arrow.qel" packaged)
file(READ "${BINARY}/built.qel" built)
if(NOT packaged STREQUAL built OR NOT packaged MATCHES "^//qel8\n#define arrow_height 2\n")
  message(FATAL_ERROR "the packaged qeltool wrote:\n${packaged}")
endif()

# The consumers, against that tree.
set(scripts "${CMAKE_CURRENT_LIST_DIR}")
set(expected_show "${SOURCE}/tests/data/expected/show_icon.txt")
run_checked("${CMAKE_COMMAND}" -DGENERATOR=${GENERATOR} -DC_COMPILER=${C_COMPILER}
  -DCXX_COMPILER=${CXX_COMPILER} -DPREFIX=${prefix} -DLANGUAGE=C -DSOURCE=${SOURCE}/examples
  -DBINARY=${BINARY}/consumer -DEXPECTED=${expected_show} -P ${scripts}/consumer.cmake)
set(other -DPREFIX=${prefix} -DSYSROOT=${root} -DEXAMPLES=${SOURCE}/examples -DCUT=${SOURCE}/tests/data/cut-arrow.bmp
  -DEXPECTED=${SOURCE}/tests/data/expected/show_icon_badge.txt)
if(HAS_PNG AND MESON AND NINJA)
  run_checked("${CMAKE_COMMAND}" -DTOOL=meson -DMESON=${MESON} -DNINJA=${NINJA} ${other}
    -DBINARY=${BINARY}/meson -P ${scripts}/other_builds.cmake)
endif()
if(HAS_PNG AND MAKE)
  run_checked("${CMAKE_COMMAND}" -DTOOL=make -DMAKE=${MAKE} ${other}
    -DBINARY=${BINARY}/make -P ${scripts}/other_builds.cmake)
endif()

if(LINTIAN)
  execute_process(COMMAND "${LINTIAN}" --display-info "${deb}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "lintian (status ${status}):\n${out}${err}")
  if("\n${out}" MATCHES "\nE: ")
    message(FATAL_ERROR "lintian reports errors")
  endif()
endif()
