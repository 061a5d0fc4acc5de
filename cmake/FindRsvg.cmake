# Finds librsvg, with the cairo it draws through, by pkg-config
# (librsvg-2.0): sets Rsvg_FOUND and Rsvg_VERSION, and makes the target
# Rsvg::Rsvg, which gives its headers and the dynamic loader: the SVG
# room loads the library when it first reads a file. Native builds only:
# a cross or WebAssembly build finds none, since the build machine's
# pkg-config would name its own.
if(NOT CMAKE_CROSSCOMPILING AND NOT EMSCRIPTEN)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(MKQEL_RSVG QUIET librsvg-2.0)
  endif()
endif()
set(Rsvg_VERSION "${MKQEL_RSVG_VERSION}")
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Rsvg REQUIRED_VARS MKQEL_RSVG_INCLUDE_DIRS VERSION_VAR Rsvg_VERSION)
if(Rsvg_FOUND AND NOT TARGET Rsvg::Rsvg)
  add_library(Rsvg::Rsvg INTERFACE IMPORTED)
  set_target_properties(Rsvg::Rsvg PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MKQEL_RSVG_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
endif()
