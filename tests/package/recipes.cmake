# The ImageMagick recipes of doc/formats.md, each run on an image of a few colours (red,
# blue, and a green that is half transparent): the bitmap each gives must
# have the depth its comment names, and convert with qeltool.
#
#   cmake -DMAGICK=<convert or magick> -DREADME=<doc/formats.md> -DQELTOOL=<qeltool>
#         -DBINARY=<folder> -P recipes.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${BINARY}")
file(MAKE_DIRECTORY "${BINARY}")
run_checked("${MAGICK}" -size 16x16 xc:red -fill blue -draw "rectangle 0,0 7,7"
  -fill "#00ff0080" -draw "rectangle 8,8 15,15" "${BINARY}/in.png")

file(STRINGS "${README}" recipes REGEX "^convert in\\.png .* BMP3:out\\.bmp +# [0-9]+ bits?")
list(LENGTH recipes count)
if(count LESS 4)
  message(FATAL_ERROR "${README} has ${count} recipes, not 4 or more")
endif()
foreach(recipe IN LISTS recipes)
  string(REGEX MATCH "^convert in\\.png (.*) BMP3:out\\.bmp +# ([0-9]+) bits?" _ "${recipe}")
  separate_arguments(options UNIX_COMMAND "${CMAKE_MATCH_1}")
  set(bits "${CMAKE_MATCH_2}")
  run_checked("${MAGICK}" "${BINARY}/in.png" ${options} "BMP3:${BINARY}/out.bmp")
  file(READ "${BINARY}/out.bmp" header LIMIT 30 HEX)
  string(SUBSTRING "${header}" 56 4 field)  # biBitCount, bytes 28 and 29
  string(SUBSTRING "${field}" 0 2 low)
  math(EXPR got "0x${low}")
  if(NOT got EQUAL bits)
    message(FATAL_ERROR "\"${recipe}\" gave ${got} bits, not ${bits}")
  endif()
  run_checked("${QELTOOL}" convert "${BINARY}/out.bmp" "${BINARY}/out.qel" icon)
endforeach()
