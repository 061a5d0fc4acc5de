# A configure that finds no libpng, with MKQEL_PNG left at AUTO, warns and
# names the package to install; with MKQEL_PNG=OFF it says so quietly.
#
#   cmake -DSOURCE=<mkqel> -DBINARY=<scratch folder> -DGENERATOR=<generator> -P png_warning.cmake
foreach(png AUTO OFF)
  file(REMOVE_RECURSE "${BINARY}/${png}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}/${png}" -G "${GENERATOR}"
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DMKQEL_PNG=${png} -DMKQEL_BUILD_TESTS=OFF -DMKQEL_INSTALL=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " folded "${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${out}${err}")
  endif()
  set(warning "CMake Warning at CMakeLists.txt:[0-9]+ \\(message\\): mkqel: libpng was not found, so this qeltool will read and write no PNG files. Install libpng's development files \\(Debian and Ubuntu: libpng-dev; Fedora: libpng-devel\\) and configure again, or set MKQEL_PNG=OFF to build without PNG on purpose.")
  if(png STREQUAL "AUTO" AND NOT folded MATCHES "${warning}")
    message(FATAL_ERROR "no warning that names libpng-dev:\n${out}${err}")
  elseif(png STREQUAL "OFF" AND (folded MATCHES "libpng was not found" OR NOT folded MATCHES "mkqel: no PNG files in qeltool \\(MKQEL_PNG is OFF\\)"))
    message(FATAL_ERROR "MKQEL_PNG=OFF should say so without a warning:\n${out}${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${BINARY}")
