# Finds libqoi, a library of one header (qoi.h, from Debian's libqoi-dev)
# whose code a program compiles in one file of its own. Sets QOI_FOUND,
# QOI_INCLUDE_DIR, QOI_VERSION (the header found: the header carries no
# version) and the target QOI::QOI, which gives the header's folder as a
# system one, so that its code is compiled with no warning of ours.
find_path(QOI_INCLUDE_DIR qoi.h DOC "The folder of libqoi's header, qoi.h")
if(QOI_INCLUDE_DIR)
  include(${CMAKE_CURRENT_LIST_DIR}/MkqelHeaderUsable.cmake)
  mkqel_header_usable(MKQEL_QOI_HEADER_USABLE "${QOI_INCLUDE_DIR}" qoi.h)
  if(NOT MKQEL_QOI_HEADER_USABLE)
    set(QOI_INCLUDE_DIR QOI_INCLUDE_DIR-NOTFOUND)
  endif()
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(QOI REQUIRED_VARS QOI_INCLUDE_DIR)
if(QOI_FOUND)
  set(QOI_VERSION "(${QOI_INCLUDE_DIR}/qoi.h)")
  if(NOT TARGET QOI::QOI)
    add_library(QOI::QOI INTERFACE IMPORTED)
    set_target_properties(QOI::QOI PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${QOI_INCLUDE_DIR}"
      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${QOI_INCLUDE_DIR}")
  endif()
endif()
mark_as_advanced(QOI_INCLUDE_DIR)
