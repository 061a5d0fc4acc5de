# The installed mkqel.pc names the installed qeltool by its whole absolute
# path, spaces and all (the package tests' prefix holds one): pkg-config
# --variable=qeltool mkqel. A tree moved elsewhere is named with
# --define-variable=prefix.
#
#   cmake -DPKG_CONFIG=<pkg-config> -DPREFIX=<prefix> -P pkg_config.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(ENV{PKG_CONFIG_PATH} "${PREFIX}/share/pkgconfig")
run_checked("${PKG_CONFIG}" --variable=qeltool mkqel)
string(STRIP "${run_output}" named)
if(NOT named STREQUAL "${PREFIX}/bin/qeltool")
  message(FATAL_ERROR "pkg-config names ${named}, not ${PREFIX}/bin/qeltool")
endif()
set(moved "${PREFIX}/moved elsewhere")
run_checked("${PKG_CONFIG}" "--define-variable=prefix=${moved}" --variable=qeltool mkqel)
string(STRIP "${run_output}" named)
if(NOT named STREQUAL "${moved}/bin/qeltool")
  message(FATAL_ERROR "with the prefix defined, pkg-config names ${named}, not ${moved}/bin/qeltool")
endif()
run_checked("${PKG_CONFIG}" --modversion mkqel)
string(STRIP "${run_output}" version)
if(NOT version STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config says version ${version}, not ${VERSION}")
endif()
