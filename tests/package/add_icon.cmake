# mkqel_add_icon in consumer projects, one scenario a run (SCENARIO): each
# writes a project, configures it against the installed package and builds
# it, and expects configure to stop, the build to fail, or the program to
# build and run, with the message it names.
#
#   cmake -DSCENARIO=<name> -DBINARY=<folder> -DGOOD=<bitmap> -DCUT=<cut bitmap>
#         [-DSEE_THROUGH=<the arrow as a PNG, its first entry transparent>]
#         [-DARROW_24=<the arrow as a 24-bit BMP>] ...
#         -P add_icon.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)

# The scenarios: what the project's CMakeLists.txt says after find_package,
# what is expected (BUILDS, CONFIGURE_FAILS or BUILD_FAILS), and for a
# failure the message, as a regular expression over the output with its
# white space folded to single spaces.
set(head [=[
cmake_minimum_required(VERSION 3.17)
project(consumer LANGUAGES C)
find_package(mkqel CONFIG REQUIRED)
# A program that returns 0 when the icons it includes hold the sample
# arrow: 11 x 2 pixels, a palette of 2.
function(icon_program target)
  set(includes "")
  set(checks "")
  foreach(icon ${ARGN})
    string(APPEND includes "#include \"${icon}.qel\"\n")
    string(APPEND checks "  if (${icon}_width != 11 || ${icon}_height != 2 || ${icon}_bits[0] != 1) return 1;\n")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.c
    "${includes}int main(void) {\n${checks}  return 0;\n}\n")
  add_executable(${target} ${CMAKE_CURRENT_BINARY_DIR}/${target}.c)
endfunction()
]=])

if(SCENARIO STREQUAL "names_and_outputs")
  # NAME and OUTPUT place the icon; a bitmap from another folder.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
icon_program(app arrow second)
mkqel_add_icon(app art/arrow.bmp)
mkqel_add_icon(app good.bmp NAME second OUTPUT generated/second.qel)
]=])
elseif(SCENARIO STREQUAL "false_values")
  # Names and outputs that CMake would read as false are used as given.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
icon_program(app N NO off FALSE IGNORE NOTFOUND other)
foreach(name N NO off FALSE IGNORE NOTFOUND)
  mkqel_add_icon(app good.bmp NAME ${name})
endforeach()
mkqel_add_icon(app good.bmp NAME other OUTPUT off/other.qel)
]=])
elseif(SCENARIO STREQUAL "one_bitmap_many_targets")
  # Targets in one folder that share a bitmap and an icon name, built in
  # parallel: each converts into a folder of its own.
  set(expect BUILDS)
  set(programs a b c d)
  set(jobs 16)
  set(rounds 8)  # a race does not show every time
  set(body [=[
foreach(target a b c d)
  icon_program(${target} good)
  mkqel_add_icon(${target} good.bmp)
endforeach()
]=])
elseif(SCENARIO STREQUAL "one_name_two_bitmaps")
  # Two targets, each with an icon called logo, from two bitmaps.
  set(expect BUILDS)
  set(programs a b)
  set(body [=[
icon_program(a logo)
icon_program(b logo)
mkqel_add_icon(a good.bmp NAME logo)
mkqel_add_icon(b art/arrow.bmp NAME logo)
]=])
elseif(SCENARIO STREQUAL "other_directory")
  # The icons are added in a folder of their own, for a target made here,
  # under the policies of CMake 3.20.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
cmake_policy(VERSION 3.20)
icon_program(app arrow)
add_subdirectory(art)
]=])
  set(art_cmakelists "mkqel_add_icon(app arrow.bmp)\n")
elseif(SCENARIO STREQUAL "two_icons_one_name")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icon: app has two icons named logo: .*good.bmp and .*art/arrow.bmp; give one of them another NAME")
  set(body [=[
icon_program(app logo)
mkqel_add_icon(app good.bmp NAME logo)
mkqel_add_icon(app art/arrow.bmp NAME logo)
]=])
elseif(SCENARIO STREQUAL "made_names")
  # Without NAME, the name is made from the file's by qeltool's rule: the
  # last extension goes, a dash becomes an underscore, PREFIX comes first.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
icon_program(app logo_v2 my_icon ui_good)
mkqel_add_icon(app logo.v2.bmp)
mkqel_add_icon(app my-icon.bmp)
mkqel_add_icon(app good.bmp PREFIX ui_)
]=])
elseif(SCENARIO STREQUAL "const_icon")
  # CONST: the array is const, and the program reads it the same.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
icon_program(app good)
mkqel_add_icon(app good.bmp CONST)
file(READ ${CMAKE_CURRENT_BINARY_DIR}/app.c program)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/app.c "${program}const unsigned char *constant(void) { return good_bits; }\n")
]=])
elseif(SCENARIO STREQUAL "prefix_and_name")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icon: PREFIX begins made names, and NAME is given whole: give one of them")
  set(body [=[
icon_program(app x)
mkqel_add_icon(app good.bmp NAME x PREFIX ui_)
]=])
elseif(SCENARIO STREQUAL "add_icons_manifest")
  # Three images in one call, named by the rule, through a manifest that
  # two files of the program include; a changed image is converted again
  # (here, a cut one, which fails the build).
  set(expect BUILDS)
  set(programs app)
  set(then_replace my-icon.bmp)
  set(then_message "\nqeltool: [^\n]*/my-icon.bmp: the file is 4 bytes short of the end of its pixel data\n")
  set(body [=[
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/main.c [[
#include <string.h>
#include "icons.h"
int count(void);
int main(void) {
  int i;
  if (count() != 3 || strcmp(icons[2].name, "p_my_icon") != 0) return 1;
  for (i = 0; i < icons_count; ++i) {
    if (icons[i].width != 11 || icons[i].height != 2 || icons[i].form != icons_indexed || icons[i].data[0] != 1) return 2;
  }
  return p_good_bits[0] == 1 && p_arrow_width == 11 ? 0 : 3;
}
]])
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/count.c "#include \"icons.h\"\nint count(void) { return icons_count; }\n")
add_executable(app ${CMAKE_CURRENT_BINARY_DIR}/main.c ${CMAKE_CURRENT_BINARY_DIR}/count.c)
mkqel_add_icons(app good.bmp art/arrow.bmp my-icon.bmp PREFIX p_ CONST MANIFEST icons)
]=])
elseif(SCENARIO STREQUAL "add_icons_other_directory")
  # From a folder of its own, for a target made here.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/main.c "#include \"set.h\"\nint main(void) { return set_count == 1 && arrow_bits[0] == 1 ? 0 : 1; }\n")
add_executable(app ${CMAKE_CURRENT_BINARY_DIR}/main.c)
add_subdirectory(art)
]=])
  set(art_cmakelists "mkqel_add_icons(app arrow.bmp MANIFEST set)\n")
elseif(SCENARIO STREQUAL "add_icons_two_names")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icons: app has two icons named my_icon: .*good.bmp and .*my-icon.bmp; give one of them another NAME")
  set(body [=[
icon_program(app x)
mkqel_add_icon(app good.bmp NAME my_icon)
mkqel_add_icons(app my-icon.bmp)
]=])
elseif(SCENARIO STREQUAL "reserved")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icon: the icon name \"__func__\" is reserved for the compiler and its library")
  set(body [=[
icon_program(app x)
mkqel_add_icon(app good.bmp NAME __func__)
]=])
elseif(SCENARIO STREQUAL "too_long")
  set(expect CONFIGURE_FAILS)
  string(REPEAT n 256 long)
  set(message "mkqel_add_icon: the icon name \"${long}\" is longer than 255 characters")
  set(body "icon_program(app x)\nmkqel_add_icon(app good.bmp NAME ${long})\n")
elseif(SCENARIO STREQUAL "keyword")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icon: the icon name \"int\" is a C or C\\+\\+ keyword")
  set(body [=[
icon_program(app x)
mkqel_add_icon(app good.bmp NAME int)
]=])
elseif(SCENARIO STREQUAL "output_is_the_bitmap")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icon: OUTPUT .*good.bmp is the bitmap itself")
  set(body [=[
icon_program(app x)
mkqel_add_icon(app good.bmp OUTPUT ${CMAKE_CURRENT_SOURCE_DIR}/good.bmp)
]=])
elseif(SCENARIO STREQUAL "semicolon")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icon: the bitmap path \"[^\"]*semi;colon.bmp\" holds a semicolon")
  set(body [=[
icon_program(app x)
mkqel_add_icon(app "${CMAKE_CURRENT_SOURCE_DIR}/semi;colon.bmp")
]=])
elseif(SCENARIO STREQUAL "cut_bitmap")
  # From a folder whose name holds a space: qeltool's message stands on a
  # line of its own, whole, and no icon source is left.
  set(expect BUILD_FAILS)
  set(folder "with space")
  set(message "\nqeltool: [^\n]*/with space/source/cut.bmp: the file is 4 bytes short of the end of its pixel data\n")
  set(body [=[
icon_program(app cut)
mkqel_add_icon(app cut.bmp)
]=])
elseif(SCENARIO STREQUAL "png_background")
  # A PNG whose first palette entry is transparent, put on a background
  # given either way: the icons are the arrow's.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
icon_program(app see_through on_hash)
mkqel_add_icon(app see-through.png NAME see_through BACKGROUND FFFFFF)
mkqel_add_icon(app see-through.png NAME on_hash BACKGROUND "#000000")
]=])
elseif(SCENARIO STREQUAL "readme_set")
  # The README's line, on images with a transparent part: a const set
  # with its manifest, whose table names each image and its array's bytes.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/main.c [[
#include <string.h>
#include "icons.h"
int main(void) {
  if (icons_count != 2 || strcmp(icons[0].source, "a.png") != 0 || strcmp(icons[1].source, "b.png") != 0) return 1;
  return icons[0].bytes == 30 && icons[1].bytes == 30 && a_bits[0] == 1 ? 0 : 2;
}
]])
add_executable(app ${CMAKE_CURRENT_BINARY_DIR}/main.c)
mkqel_add_icons(app icons/a.png icons/b.png BACKGROUND FFFFFF CONST MANIFEST icons)   # #include "icons.h"
]=])
elseif(SCENARIO STREQUAL "png_transparent")
  # The fix in mkqel_add_icon's keyword, not in the command's option.
  set(expect BUILD_FAILS)
  set(message "\nqeltool: [^\n]*/see-through.png: 13 pixels are not opaque; give BACKGROUND RRGGBB to put them on a colour\n")
  set(body [=[
icon_program(app see_through)
mkqel_add_icon(app see-through.png NAME see_through)
]=])
elseif(SCENARIO STREQUAL "background_not_a_colour")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icon: BACKGROUND \"white\" is not a colour: give six hex digits, red, green and blue, such as FFFFFF")
  set(body [=[
icon_program(app see_through)
mkqel_add_icon(app see-through.png NAME see_through BACKGROUND white)
]=])
elseif(SCENARIO STREQUAL "colours")
  # The arrow in 24 bits: COLOURS makes it indexed again, of its 2 colours.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
icon_program(app arrow24 arrow)
mkqel_add_icon(app arrow-24.bmp NAME arrow24 COLOURS 2)
mkqel_add_icon(app good.bmp NAME arrow COLOURS 256)
]=])
elseif(SCENARIO STREQUAL "add_icons_colours")
  # The same for a set: each image of it in the indexed form.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/main.c "#include \"set.h\"\nint main(void) { return set_count == 2 && arrow_24_bits[0] == 1 && arrow_24_width == 11 && arrow_bits[0] == 1 ? 0 : 1; }\n")
add_executable(app ${CMAKE_CURRENT_BINARY_DIR}/main.c)
mkqel_add_icons(app arrow-24.bmp art/arrow.bmp COLOURS 2 MANIFEST set)
]=])
elseif(SCENARIO STREQUAL "add_icons_colours_not_a_count")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icons: COLOURS \"300\" is not a number of colours from 2 to 256")
  set(body [=[
icon_program(app arrow_24)
mkqel_add_icons(app arrow-24.bmp COLOURS 300)
]=])
elseif(SCENARIO STREQUAL "colours_not_a_count")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icon: COLOURS \"1\" is not a number of colours from 2 to 256")
  set(body [=[
icon_program(app arrow24)
mkqel_add_icon(app arrow-24.bmp NAME arrow24 COLOURS 1)
]=])
elseif(SCENARIO STREQUAL "size")
  # The arrow, 11 x 2, scaled to fit 22 x 22 (22 x 4, direct colour) and to
  # fit 5 x 9 (5 x 1), then given 2 colours again.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/main.c "#include \"large.qel\"\n#include \"small.qel\"\nint main(void) { return large_width == 22 && large_height == 4 && sizeof large == 22 * 4 * 3 + 1 && small_width == 5 && small_height == 1 && sizeof small_bits == 1 + 6 + 5 + 1 ? 0 : 1; }\n")
add_executable(app ${CMAKE_CURRENT_BINARY_DIR}/main.c)
mkqel_add_icon(app good.bmp NAME large SIZE 22)
mkqel_add_icon(app good.bmp NAME small SIZE 5x9 COLOURS 2)
]=])
elseif(SCENARIO STREQUAL "add_icons_size")
  # The same for a set: each image of it scaled.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/main.c "#include \"set.h\"\nint main(void) { return set_count == 2 && arrow_24_width == 22 && arrow_24_height == 4 && arrow_width == 22 ? 0 : 1; }\n")
add_executable(app ${CMAKE_CURRENT_BINARY_DIR}/main.c)
mkqel_add_icons(app arrow-24.bmp art/arrow.bmp SIZE 22x4 MANIFEST set)
]=])
elseif(SCENARIO STREQUAL "size_not_a_size")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icon: SIZE \"0x4\" is not a size: give WxH or N, each 1 to 65535")
  set(body [=[
icon_program(app arrow)
mkqel_add_icon(app good.bmp NAME arrow SIZE 0x4)
]=])
elseif(SCENARIO STREQUAL "add_icons_size_not_a_size")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icons: SIZE \"65536x4\" is not a size: give WxH or N, each 1 to 65535")
  set(body [=[
icon_program(app arrow)
mkqel_add_icons(app good.bmp SIZE 65536x4)
]=])
elseif(SCENARIO STREQUAL "png_key")
  # The PNG's transparent pixels take the key, at palette entry 0, the
  # arrow's other colour after it; a set's manifest gives the key and its
  # entry, and an icon with no pixel below half alpha has none.
  set(expect BUILDS)
  set(programs app)
  set(body [=[
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/main.c "#include \"keyed.qel\"\n#include \"set.h\"\nint main(void) { return keyed_bits[0] == 1 && keyed_bits[1] == 255 && keyed_bits[2] == 0 && keyed_bits[3] == 255 && set_count == 2 && set[0].key == 0xFF00FFL && set[0].key_index == 0 && set[1].key == -1 && set[1].key_index == -1 ? 0 : 1; }\n")
add_executable(app ${CMAKE_CURRENT_BINARY_DIR}/main.c)
mkqel_add_icon(app see-through.png NAME keyed KEY FF00FF)
mkqel_add_icons(app see-through.png good.bmp KEY "#ff00ff" MANIFEST set)
]=])
elseif(SCENARIO STREQUAL "key_not_a_colour")
  set(expect CONFIGURE_FAILS)
  set(message "mkqel_add_icons: KEY \"magenta\" is not a colour: give six hex digits, red, green and blue, such as FF00FF")
  set(body [=[
icon_program(app see_through)
mkqel_add_icons(app see-through.png KEY magenta)
]=])
else()
  message(FATAL_ERROR "no scenario \"${SCENARIO}\"")
endif()

if(NOT DEFINED folder)
  set(folder "${SCENARIO}")
endif()
set(source "${BINARY}/${folder}/source")
set(build "${BINARY}/${folder}/build")
file(REMOVE_RECURSE "${BINARY}/${folder}")
file(MAKE_DIRECTORY "${source}/art")
file(WRITE "${source}/CMakeLists.txt" "${head}${body}")
if(DEFINED art_cmakelists)
  file(WRITE "${source}/art/CMakeLists.txt" "${art_cmakelists}")
endif()
foreach(copy good.bmp art/arrow.bmp logo.v2.bmp my-icon.bmp semi\;colon.bmp)
  configure_file("${GOOD}" "${source}/${copy}" COPYONLY)
endforeach()
configure_file("${CUT}" "${source}/cut.bmp" COPYONLY)  # 66 of the arrow's 70 bytes
if(DEFINED ARROW_24)
  configure_file("${ARROW_24}" "${source}/arrow-24.bmp" COPYONLY)
endif()
if(DEFINED SEE_THROUGH)
  configure_file("${SEE_THROUGH}" "${source}/see-through.png" COPYONLY)
  configure_file("${SEE_THROUGH}" "${source}/icons/a.png" COPYONLY)
  configure_file("${SEE_THROUGH}" "${source}/icons/b.png" COPYONLY)
endif()
file(SHA256 "${source}/good.bmp" good_before)

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}" -G "${GENERATOR}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_PREFIX_PATH=${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " folded "${out}${err}")
if(expect STREQUAL "CONFIGURE_FAILS")
  if(status EQUAL 0 OR NOT folded MATCHES "${message}")
    message(FATAL_ERROR "configure did not stop with ${message}:\n${out}${err}")
  endif()
else()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${out}${err}")
  endif()
  if(NOT DEFINED jobs)
    set(jobs 1)
  endif()
  if(NOT DEFINED rounds)
    set(rounds 1)
  endif()
  foreach(round RANGE 1 ${rounds})
    if(round GREATER 1)
      run_checked("${CMAKE_COMMAND}" --build "${build}" --target clean)
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" -j ${jobs}
      RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
      break()
    endif()
  endforeach()
  if(expect STREQUAL "BUILD_FAILS")
    if(status EQUAL 0 OR NOT "\n${out}${err}" MATCHES "${message}")
      message(FATAL_ERROR "the build did not fail with ${message}:\n${out}${err}")
    endif()
    file(GLOB_RECURSE left "${build}/mkqel_icons/*")
    if(left)
      message(FATAL_ERROR "the failed build left ${left}")
    endif()
  else()
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the build failed:\n${out}${err}")
    endif()
    foreach(program ${programs})
      run_checked("${build}/${program}")
    endforeach()
    if(DEFINED then_replace)
      # The image changed: the next build converts it again.
      configure_file("${CUT}" "${source}/${then_replace}" COPYONLY)
      execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}"
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
      if(status EQUAL 0 OR NOT "\n${out}${err}" MATCHES "${then_message}")
        message(FATAL_ERROR "the build after ${then_replace} changed did not fail with ${then_message}:\n${out}${err}")
      endif()
    endif()
  endif()
endif()
file(SHA256 "${source}/good.bmp" good_after)
if(NOT good_before STREQUAL good_after)
  message(FATAL_ERROR "the bitmap was changed")
endif()
