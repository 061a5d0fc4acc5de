# Finds libwebp and its demuxer, libwebpdemux (Debian and Ubuntu:
# libwebp-dev), for qeltool's WebP reader: pkg-config's paths as hints in
# a native build, find_library alone in a cross build, whose pkg-config
# would name the build machine's. Sets WebP_FOUND, WebP_VERSION (from
# libwebp.pc beside the library, where it is) and the target WebP::WebP,
# which links both.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(PC_WEBP QUIET libwebp libwebpdemux)
  endif()
endif()
find_path(WebP_INCLUDE_DIR webp/demux.h HINTS ${PC_WEBP_INCLUDE_DIRS})
find_library(WebP_LIBRARY NAMES webp libwebp HINTS ${PC_WEBP_LIBRARY_DIRS})
find_library(WebP_DEMUX_LIBRARY NAMES webpdemux libwebpdemux HINTS ${PC_WEBP_LIBRARY_DIRS})
mark_as_advanced(WebP_INCLUDE_DIR WebP_LIBRARY WebP_DEMUX_LIBRARY)
set(WebP_VERSION "")
if(WebP_LIBRARY)
  get_filename_component(webp_dir "${WebP_LIBRARY}" DIRECTORY)
  if(EXISTS "${webp_dir}/pkgconfig/libwebp.pc")
    file(STRINGS "${webp_dir}/pkgconfig/libwebp.pc" webp_version REGEX "^Version: ")
    string(REGEX REPLACE "^Version: *" "" WebP_VERSION "${webp_version}")
  endif()
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(WebP REQUIRED_VARS WebP_LIBRARY WebP_DEMUX_LIBRARY WebP_INCLUDE_DIR
  VERSION_VAR WebP_VERSION)
if(WebP_FOUND AND NOT TARGET WebP::WebP)
  add_library(WebP::WebP INTERFACE IMPORTED)
  set_target_properties(WebP::WebP PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${WebP_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "${WebP_DEMUX_LIBRARY};${WebP_LIBRARY}")
endif()
