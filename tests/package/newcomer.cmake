# The README's first code block, as a newcomer runs it on a fresh clone:
# its first command builds qeltool, converts the sample arrow and prints
# the icon source, then explains the bitmap. (Its second command is the
# whole suite, which runs this test.)
#
#   cmake -DGIT=<git> -DSOURCE=<mkqel checkout> -DBINARY=<folder> -P newcomer.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(REMOVE_RECURSE "${BINARY}")
run_checked("${GIT}" clone --quiet "${SOURCE}" "${BINARY}/clone")
file(READ "${BINARY}/clone/README.md" readme)
string(FIND "${readme}" "\n```sh\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md has no sh code block")
endif()
math(EXPR at "${at} + 7")
string(SUBSTRING "${readme}" ${at} -1 block)
string(FIND "${block}" "\n" end)
string(SUBSTRING "${block}" 0 ${end} first)
execute_process(COMMAND sh -c "${first}" WORKING_DIRECTORY "${BINARY}/clone"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "//qel8
#define arrow_height 2
#define arrow_width 11
unsigned char arrow_bits[] = {
1,
0,0,0,255,128,0,// begin bitmap
1,0,1,0,1,0,1,0,1,0,1,0,0,0,0,0,0,0,0,1,
1,1,0};
")
string(FIND "${out}" "${text}examples/arrow.bmp: 70 bytes\n" found)
if(NOT status EQUAL 0 OR found EQUAL -1 OR NOT out MATCHES "\nqeltool convert: converts it")
  message(FATAL_ERROR "\"${first}\" gave status ${status}:\n${out}${err}")
endif()
