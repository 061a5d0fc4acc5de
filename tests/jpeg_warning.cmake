# A configure that finds no libjpeg, with MKQEL_JPEG left at AUTO, warns and
# names the package to install; with MKQEL_JPEG=OFF it says so quietly.
#
#   cmake -DSOURCE=<mkqel> -DBINARY=<scratch folder> -DGENERATOR=<generator> -P jpeg_warning.cmake
foreach(jpeg AUTO OFF)
  file(REMOVE_RECURSE "${BINARY}/${jpeg}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}/${jpeg}" -G "${GENERATOR}"
    -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DMKQEL_JPEG=${jpeg} -DMKQEL_BUILD_TESTS=OFF -DMKQEL_INSTALL=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " folded "${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${out}${err}")
  endif()
  set(warning "CMake Warning at CMakeLists.txt:[0-9]+ \\(message\\): mkqel: libjpeg was not found, so this qeltool will read no JPEG files. Install libjpeg's development files \\(Debian and Ubuntu: libjpeg62-turbo-dev or libjpeg-dev; Fedora: libjpeg-turbo-devel\\) and configure again, or set MKQEL_JPEG=OFF to build without JPEG on purpose.")
  if(jpeg STREQUAL "AUTO" AND NOT folded MATCHES "${warning}")
    message(FATAL_ERROR "no warning that names libjpeg62-turbo-dev:\n${out}${err}")
  elseif(jpeg STREQUAL "OFF" AND (folded MATCHES "libjpeg was not found" OR NOT folded MATCHES "mkqel: no JPEG files in qeltool \\(MKQEL_JPEG is OFF\\)"))
    message(FATAL_ERROR "MKQEL_JPEG=OFF should say so without a warning:\n${out}${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${BINARY}")
