# The installed mkqel.pc names the installed qeltool, from wherever the
# tree is: pkg-config --variable=qeltool mkqel.
#
#   cmake -DPKG_CONFIG=<pkg-config> -DPREFIX=<prefix> -P pkg_config.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/share/pkgconfig")
run_checked("${PKG_CONFIG}" --variable=qeltool mkqel)
string(STRIP "${run_output}" named)
file(REAL_PATH "${named}" named_real)
file(REAL_PATH "${PREFIX}/bin/qeltool" installed)
if(NOT named_real STREQUAL installed)
  message(FATAL_ERROR "pkg-config names ${named}, not ${installed}")
endif()
run_checked("${PKG_CONFIG}" --modversion mkqel)
string(STRIP "${run_output}" version)
if(NOT version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config says version ${version}, not ${VERSION}")
endif()
