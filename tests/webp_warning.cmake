# A configure that finds no libwebp, with MKQEL_WEBP left at AUTO, warns and
# names the package to install; with MKQEL_WEBP=OFF it says so quietly.
#
#   cmake -DSOURCE=<mkqel> -DBINARY=<scratch folder> -DGENERATOR=<generator> -P webp_warning.cmake
foreach(webp AUTO OFF)
  file(REMOVE_RECURSE "${BINARY}/${webp}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}/${webp}" -G "${GENERATOR}"
    -DCMAKE_DISABLE_FIND_PACKAGE_WebP=ON -DMKQEL_WEBP=${webp} -DMKQEL_BUILD_TESTS=OFF -DMKQEL_INSTALL=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " folded "${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${out}${err}")
  endif()
  set(warning "CMake Warning at CMakeLists.txt:[0-9]+ \\(message\\): mkqel: libwebp was not found, so this qeltool will read no WebP files. Install libwebp's development files \\(Debian and Ubuntu: libwebp-dev; Fedora: libwebp-devel\\) and configure again, or set MKQEL_WEBP=OFF to build without WebP on purpose.")
  if(webp STREQUAL "AUTO" AND NOT folded MATCHES "${warning}")
    message(FATAL_ERROR "no warning that names libwebp-dev:\n${out}${err}")
  elseif(webp STREQUAL "OFF" AND (folded MATCHES "libwebp was not found" OR NOT folded MATCHES "mkqel: no WebP files in qeltool \\(MKQEL_WEBP is OFF\\)"))
    message(FATAL_ERROR "MKQEL_WEBP=OFF should say so without a warning:\n${out}${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${BINARY}")
