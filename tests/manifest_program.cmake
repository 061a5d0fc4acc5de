# 41 icons through one manifest, in a C program and in a C++ program of two
# translation units each, built with -Wall -Wextra -pedantic and warnings
# as errors; each program reads every icon through the manifest's table and
# checks it. With --const, nm shows every icon array in a read-only
# section; without it, in data.
#
#   cmake -DQELTOOL=<qeltool> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DNM=<nm>
#         -DEXAMPLES=<examples folder> -DBINARY=<scratch folder> -P manifest_program.cmake
file(REMOVE_RECURSE "${BINARY}")
file(MAKE_DIRECTORY "${BINARY}/images")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${BINARY}" RESULT_VARIABLE status
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Names of every kind the rule makes: plain, with a dash, a leading digit,
# a keyword and a library name among them; half indexed, half direct.
set(images "")
set(expected "")
foreach(i RANGE 1 40)
  math(EXPR kind "${i} % 4")
  if(kind EQUAL 0)
    set(file "icon-${i}.bmp")
    set(name "icon_${i}")
  elseif(kind EQUAL 1)
    set(file "${i}x${i}-logo.bmp")
    set(name "icon_${i}x${i}_logo")
  elseif(kind EQUAL 2)
    set(file "glyph${i}.bmp")
    set(name "glyph${i}")
  else()
    set(file "set ${i}.bmp")
    set(name "set_${i}")
  endif()
  math(EXPR odd "${i} % 2")
  if(odd)
    configure_file("${EXAMPLES}/arrow.bmp" "${BINARY}/images/${file}" COPYONLY)
    string(APPEND expected "    {\"${name}\", 11, 2, icons_indexed},\n")
  else()
    configure_file("${EXAMPLES}/colours.bmp" "${BINARY}/images/${file}" COPYONLY)
    string(APPEND expected "    {\"${name}\", 2, 2, icons_direct},\n")
  endif()
  list(APPEND images "images/${file}")
endforeach()
list(APPEND images images/time.bmp)
configure_file("${EXAMPLES}/colours.bmp" "${BINARY}/images/time.bmp" COPYONLY)
string(APPEND expected "    {\"icon_time\", 2, 2, icons_direct},\n")

# One translation unit checks the table against what the images are; the
# other reads every pixel's values through it and by the icons' own names.
file(WRITE "${BINARY}/check.c" "#include <string.h>
#include \"icons.h\"
struct expected { const char *name; int width, height, form; };
static const struct expected wanted[] = {
${expected}};
int checkTable(void) {
  int i;
  if (icons_count != (int)(sizeof wanted / sizeof wanted[0])) return 1;
  for (i = 0; i < icons_count; ++i) {
    if (strcmp(icons[i].name, wanted[i].name) != 0 || icons[i].width != wanted[i].width ||
        icons[i].height != wanted[i].height || icons[i].form != wanted[i].form) return 2 + i;
  }
  return 0;
}
")
file(WRITE "${BINARY}/main.c" "#include <stdio.h>
#include \"icons.h\"
int checkTable(void);
int main(void) {
  long sum = 0;
  int i, v;
  const int failed = checkTable();
  if (failed) return failed;
  for (i = 0; i < icons_count; ++i) {
    const struct icons_icon *icon = &icons[i];
    const int values = icon->form == icons_direct ? 3 * icon->width * icon->height
                                                  : 1 + 3 * (icon->data[0] + 1) + icon->width * icon->height;
    for (v = 0; v < values; ++v) sum += icon->data[v];
    if (icon->data[values] != 0) return 100;
  }
  /* By name, as an icon source declares them. */
  if (glyph2[0] != 255 || set_3_bits[0] != 1 || icon_time_width != 2 || icon_1x1_logo_height != 2) return 101;
  printf(\"%d icons, %ld\\n\", icons_count, sum);
  return 0;
}
")
configure_file("${BINARY}/check.c" "${BINARY}/check.cpp" COPYONLY)
configure_file("${BINARY}/main.c" "${BINARY}/main.cpp" COPYONLY)

set(warnings -Wall -Wextra -pedantic -Werror)
foreach(constant OFF ON)
  set(out_dir "${BINARY}/icons-${constant}")
  set(const_option "")
  if(constant)
    set(const_option --const)
  endif()
  run("${QELTOOL}" convert ${const_option} -o "${out_dir}" --manifest icons ${images})
  # CXX_ONLY: a project with no C compiler compiles the manifest's source
  # as C++ (mkqel_add_icons does so), where the header's extern "C"
  # declarations give the const arrays their linkage.
  foreach(language C CXX CXX_ONLY)
    set(build "${BINARY}/build-${constant}-${language}")
    file(MAKE_DIRECTORY "${build}")
    # The manifest's source is C: a C++ program compiles it with the C
    # compiler, as a build system does, and its own two files as C++.
    if(language STREQUAL "CXX_ONLY")
      run("${CXX_COMPILER}" -x c++ ${warnings} -c "${out_dir}/icons.c" -o "${build}/icons.o")
    else()
      run("${C_COMPILER}" -std=c99 ${warnings} -c "${out_dir}/icons.c" -o "${build}/icons.o")
    endif()
    if(language STREQUAL "C")
      run("${C_COMPILER}" -std=c99 ${warnings} "-I${out_dir}" -c main.c -o "${build}/main.o")
      run("${C_COMPILER}" -std=c99 ${warnings} "-I${out_dir}" -c check.c -o "${build}/check.o")
      run("${C_COMPILER}" "${build}/main.o" "${build}/check.o" "${build}/icons.o" -o "${build}/program")
    else()
      run("${CXX_COMPILER}" ${warnings} "-I${out_dir}" -c main.cpp -o "${build}/main.o")
      run("${CXX_COMPILER}" ${warnings} "-I${out_dir}" -c check.cpp -o "${build}/check.o")
      run("${CXX_COMPILER}" "${build}/main.o" "${build}/check.o" "${build}/icons.o" -o "${build}/program")
    endif()
    run("${build}/program")
    # 20 arrows (1, the palette 0,0,0 and 255,128,0, 9 pixels of 1) and 21
    # of colours.bmp (six values of 255).
    if(NOT out STREQUAL "41 icons, 39990\n")
      message(FATAL_ERROR "the ${language} program read the icons wrong: ${out}")
    endif()
    # Where each array lies: R or r (read-only data) with --const, else D
    # or d (data).
    run("${NM}" -C "${build}/icons.o")
    string(REGEX MATCHALL "[0-9a-fA-F]+ [A-Za-z] (icon_[0-9]+|icon_[0-9]+x[0-9]+_logo|glyph[0-9]+|set_[0-9]+|icon_time)(_bits)?\n" arrays "${out}")
    list(LENGTH arrays count)
    if(NOT count EQUAL 41)
      message(FATAL_ERROR "nm names ${count} icon arrays in icons.o, not 41:\n${out}")
    endif()
    foreach(line IN LISTS arrays)
      string(REGEX MATCH " ([A-Za-z]) " _ "${line}")
      set(section "${CMAKE_MATCH_1}")
      if(constant AND NOT section MATCHES "^[Rr]$")
        message(FATAL_ERROR "with --const, not in read-only data: ${line}")
      elseif(NOT constant AND NOT section MATCHES "^[Dd]$")
        message(FATAL_ERROR "without --const, not in data: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
message(STATUS "41 icons through one manifest, in C and C++, const in read-only data")
