# mkqel as a Meson subproject. STEP=parent: a parent project that takes
# mkqel from its subprojects/ folder builds and embeds the arrow with the
# subproject's qeltool. STEP=same_text: that Meson-built qeltool writes the
# same texts, and says the same version, as the CMake one (QELTOOL).
#
#   cmake -DSTEP=parent|same_text -DMESON=.. -DNINJA=.. -DSOURCE=<mkqel source>
#         -DBINARY=<folder> [-DQELTOOL=<CMake's qeltool>] -P meson_subproject.cmake
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
set(parent_dir "${BINARY}/parent")
set(qeltool_meson "${parent_dir}/build/subprojects/mkqel/qeltool")
set(qeltool_cmake "${QELTOOL}")

if(STEP STREQUAL "parent")
  file(REMOVE_RECURSE "${BINARY}")
  file(MAKE_DIRECTORY "${parent_dir}/subprojects")
  foreach(file meson.build parent.c)
    configure_file("${CMAKE_CURRENT_LIST_DIR}/meson_parent/${file}" "${parent_dir}/${file}" COPYONLY)
  endforeach()
  configure_file("${SOURCE}/examples/arrow.bmp" "${parent_dir}/arrow.bmp" COPYONLY)
  # mkqel's tree, as a user's checkout or wrap would put it there.
  file(CREATE_LINK "${SOURCE}" "${parent_dir}/subprojects/mkqel" SYMBOLIC)
  run_checked("${MESON}" setup "${parent_dir}/build" "${parent_dir}")
  set(setup "${run_output}")
  if(NOT setup MATCHES "Program qeltool found: YES \\(overridden\\)")
    message(FATAL_ERROR "find_program('qeltool') did not give the subproject's:\n${setup}")
  endif()
  run_checked("${NINJA}" -C "${parent_dir}/build")
  run_checked("${parent_dir}/build/parent")
  if(NOT run_output STREQUAL "arrow, 11 x 2\n")
    message(FATAL_ERROR "the parent printed: ${run_output}")
  endif()
  return()
endif()

# The example images, and a PngSuite file of each kind.
set(inputs
  "${SOURCE}/examples/arrow.bmp" "${SOURCE}/examples/colours.bmp" "${SOURCE}/examples/badge.png")
foreach(name basn0g01 basn0g16 basn2c16 basn3p04 basn4a08 basn6a16 basi3p08 tbrn2c08)
  list(APPEND inputs "${SOURCE}/tests/data/pngsuite/${name}.png")
endforeach()
foreach(input IN LISTS inputs)
  get_filename_component(name "${input}" NAME_WE)
  # (A text holds semicolons: no lists.)
  foreach(tool meson cmake)
    execute_process(COMMAND "${qeltool_${tool}}" convert --background 808080 "${input}" - icon
      RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
    set(${tool}_text "${status}|${text}|${err}")
  endforeach()
  if(NOT meson_text STREQUAL cmake_text)
    message(FATAL_ERROR "${name}: the Meson-built qeltool wrote\n${meson_text}\nthe CMake one\n${cmake_text}")
  endif()
  if(NOT cmake_text MATCHES "^0\\|")
    message(FATAL_ERROR "${name}: qeltool failed: ${cmake_text}")
  endif()
endforeach()
foreach(tool meson cmake)
  execute_process(COMMAND "${qeltool_${tool}}" --version OUTPUT_VARIABLE version_${tool})
endforeach()
if(NOT version_meson STREQUAL version_cmake)
  message(FATAL_ERROR "the Meson-built qeltool says\n${version_meson}the CMake one\n${version_cmake}")
endif()
