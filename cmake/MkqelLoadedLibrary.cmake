# The image libraries qeltool loads on first use (src/system/library.h):
# a start of qeltool that reads no such file loads none of them.
#
# mkqel_library_file(FILE PACKAGE PATH): of the shared library PATH that
# find_package found (libgif.so), the file a program linked against it
# would load (its soname, libgif.so.7) in FILE, and the Debian package
# that installs that file (libgif7), where dpkg knows it, in PACKAGE (else
# empty). FILE is empty where PATH is no shared library with a soname.
function(mkqel_library_file out_file out_package path)
  get_filename_component(real "${path}" REALPATH)
  get_filename_component(dir "${real}" DIRECTORY)
  set(soname "")
  if(CMAKE_OBJDUMP)
    execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${real}" OUTPUT_VARIABLE dump ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND dump MATCHES "SONAME +([^\r\n ]+)")
      set(soname "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(package "")
  find_program(MKQEL_DPKG dpkg)
  mark_as_advanced(MKQEL_DPKG)
  if(soname AND MKQEL_DPKG)
    # Debian lists a file where its package put it: /usr/lib or /lib.
    set(paths "${dir}/${soname}")
    if(dir MATCHES "^/usr(/.*)$")
      list(APPEND paths "${CMAKE_MATCH_1}/${soname}")
    else()
      list(APPEND paths "/usr${dir}/${soname}")
    endif()
    foreach(candidate IN LISTS paths)
      execute_process(COMMAND "${MKQEL_DPKG}" -S "${candidate}" OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
      if(NOT failed AND owner MATCHES "^([^:,\n ]+)")
        set(package "${CMAKE_MATCH_1}")
        break()
      endif()
    endforeach()
  endif()
  set(${out_file} "${soname}" PARENT_SCOPE)
  set(${out_package} "${package}" PARENT_SCOPE)
endfunction()

# mkqel_loaded_headers(TARGET LIBRARY [NAME FILE PACKAGE]...): TARGET, an
# interface target with LIBRARY's headers (of its imported target) and
# the dynamic loader, whose sources load each NAME (GIF, WEBPDEMUX) from
# FILE, installed by PACKAGE ("-" where unknown).
function(mkqel_loaded_headers target library)
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} INTERFACE ${CMAKE_DL_LIBS})
  math(EXPR last "${ARGC} - 1")
  foreach(at RANGE 2 ${last} 3)
    math(EXPR file "${at} + 1")
    math(EXPR package "${at} + 2")
    target_compile_definitions(${target} INTERFACE MKQEL_${ARGV${at}}_FILE="${ARGV${file}}")
    if(NOT ARGV${package} STREQUAL "-")
      target_compile_definitions(${target} INTERFACE MKQEL_${ARGV${at}}_PACKAGE="${ARGV${package}}")
    endif()
  endforeach()
endfunction()
