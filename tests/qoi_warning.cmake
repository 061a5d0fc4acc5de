# A configure that finds no libqoi, with MKQEL_QOI left at AUTO, warns and
# names the package to install; with MKQEL_QOI=OFF it says so quietly.
#
#   cmake -DSOURCE=<mkqel> -DBINARY=<scratch folder> -DGENERATOR=<generator> -P qoi_warning.cmake
foreach(qoi AUTO OFF)
  file(REMOVE_RECURSE "${BINARY}/${qoi}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}/${qoi}" -G "${GENERATOR}"
    -DCMAKE_DISABLE_FIND_PACKAGE_QOI=ON -DMKQEL_QOI=${qoi} -DMKQEL_BUILD_TESTS=OFF -DMKQEL_INSTALL=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " folded "${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${out}${err}")
  endif()
  set(warning "CMake Warning at CMakeLists.txt:[0-9]+ \\(message\\): mkqel: libqoi was not found, so this qeltool will read no QOI files. Install libqoi's development files \\(Debian and Ubuntu: libqoi-dev\\) and configure again, or set MKQEL_QOI=OFF to build without QOI on purpose.")
  if(qoi STREQUAL "AUTO" AND NOT folded MATCHES "${warning}")
    message(FATAL_ERROR "no warning that names libqoi-dev:\n${out}${err}")
  elseif(qoi STREQUAL "OFF" AND (folded MATCHES "libqoi was not found" OR NOT folded MATCHES "mkqel: no QOI files in qeltool \\(MKQEL_QOI is OFF\\)"))
    message(FATAL_ERROR "MKQEL_QOI=OFF should say so without a warning:\n${out}${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${BINARY}")
