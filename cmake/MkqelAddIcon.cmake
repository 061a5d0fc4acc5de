# mkqel_add_icon(<target> <bitmap> [NAME <icon name>] [OUTPUT <file>])
#
# Converts <bitmap> with mkqel::mkqel into <icon name>.qel (by default in
# the folder mkqel_icons under the target's binary folder; OUTPUT names
# another file, relative to that binary folder) whenever the bitmap or mkqel
# changes, and puts the file's folder on the target's include path, so that
# its code says #include "<icon name>.qel". The icon name defaults to the
# bitmap's base name and must be a C identifier.
#
# mkqel reports a failed conversion on standard error and still ends with
# status 0, so any message from it fails the build; no partial or stale
# .qel file is then left behind.
cmake_minimum_required(VERSION 3.17)

function(mkqel_add_icon target bitmap)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "NAME;OUTPUT" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mkqel_add_icon: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "mkqel_add_icon: ${target} is not a target")
  endif()
  if(NOT TARGET mkqel::mkqel)
    message(FATAL_ERROR "mkqel_add_icon: mkqel::mkqel is not known here")
  endif()

  get_filename_component(bitmap "${bitmap}" ABSOLUTE)
  if(ARG_NAME)
    set(name "${ARG_NAME}")
  else()
    get_filename_component(name "${bitmap}" NAME_WE)
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR
      "mkqel_add_icon: icon name \"${name}\" is not a C identifier; give NAME")
  endif()

  get_target_property(binary_dir "${target}" BINARY_DIR)
  if(ARG_OUTPUT)
    set(output "${ARG_OUTPUT}")
    if(NOT IS_ABSOLUTE "${output}")
      set(output "${binary_dir}/${output}")
    endif()
  else()
    set(output "${binary_dir}/mkqel_icons/${name}.qel")
  endif()
  get_filename_component(folder "${output}" DIRECTORY)

  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${CMAKE_COMMAND}"
      "-DMKQEL=$<TARGET_FILE:mkqel::mkqel>" "-DBITMAP=${bitmap}"
      "-DOUTPUT=${output}" "-DNAME=${name}"
      -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mkqelConvert.cmake"
    DEPENDS "${bitmap}" mkqel::mkqel "$<TARGET_FILE:mkqel::mkqel>"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mkqelConvert.cmake"
    COMMENT "Converting ${bitmap} into ${name}.qel"
    VERBATIM)
  set_source_files_properties("${output}" PROPERTIES GENERATED TRUE HEADER_FILE_ONLY TRUE)
  target_sources("${target}" PRIVATE "${output}")
  target_include_directories("${target}" PRIVATE "${folder}")
endfunction()
