# Installs mkqel's build into PREFIX and checks the three parts are there.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${PREFIX}")
run_checked("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")
foreach(file bin/mkqel bin/qeltool share/man/man1/mkqel.1 share/man/man1/qeltool.1
    ${LIBDIR}/cmake/mkqel/mkqelConfig.cmake ${LIBDIR}/cmake/mkqel/mkqelConfigVersion.cmake
    share/pkgconfig/mkqel.pc)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}\n${run_output}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/qeltool" --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^qeltool [0-9]+\\.[0-9]+\\.[0-9]+\nreads: ")
  message(FATAL_ERROR "the installed qeltool does not run: ${status} ${out}")
endif()
execute_process(COMMAND "${PREFIX}/bin/mkqel" RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "Usage: mkqel in.bmp out.qel iconname\n")
  message(FATAL_ERROR "the installed mkqel does not run: ${status} ${err}")
endif()
