# A configure that finds no giflib, with MKQEL_GIF left at AUTO, warns and
# names the package to install; with MKQEL_GIF=OFF it says so quietly.
#
#   cmake -DSOURCE=<mkqel> -DBINARY=<scratch folder> -DGENERATOR=<generator> -P gif_warning.cmake
foreach(gif AUTO OFF)
  file(REMOVE_RECURSE "${BINARY}/${gif}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}/${gif}" -G "${GENERATOR}"
    -DCMAKE_DISABLE_FIND_PACKAGE_GIF=ON -DMKQEL_GIF=${gif} -DMKQEL_BUILD_TESTS=OFF -DMKQEL_INSTALL=OFF
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " folded "${out}${err}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${out}${err}")
  endif()
  set(warning "CMake Warning at CMakeLists.txt:[0-9]+ \\(message\\): mkqel: giflib was not found, so this qeltool will read no GIF files. Install giflib's development files \\(Debian and Ubuntu: libgif-dev; Fedora: giflib-devel\\) and configure again, or set MKQEL_GIF=OFF to build without GIF on purpose.")
  if(gif STREQUAL "AUTO" AND NOT folded MATCHES "${warning}")
    message(FATAL_ERROR "no warning that names libgif-dev:\n${out}${err}")
  elseif(gif STREQUAL "OFF" AND (folded MATCHES "giflib was not found" OR NOT folded MATCHES "mkqel: no GIF files in qeltool \\(MKQEL_GIF is OFF\\)"))
    message(FATAL_ERROR "MKQEL_GIF=OFF should say so without a warning:\n${out}${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${BINARY}")
