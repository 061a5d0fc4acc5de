# mkqel_add_icon(<target> <image> [NAME <icon name>] [OUTPUT <file>]
#                [BACKGROUND <RRGGBB>] [COLOURS <N>])
#
# Converts <image>, a BMP or a PNG file, with qeltool convert into <icon
# name>.qel whenever the image or qeltool changes, and puts the file's
# folder on <target>'s include path, so that its code says #include
# "<icon name>.qel". Each target has a folder of its own, mkqel_icons/<target>
# under the target's binary folder; OUTPUT names another file, relative to
# that folder. It may be called from any directory, for a target made in
# another.
#
# The icon name defaults to the image's file name without its last
# extension, and must be a C identifier of at most 255 characters, no C or
# C++ keyword, and not reserved (__x, _X); one target cannot have two icons
# of one name. A PNG pixel that is not opaque fails the build, unless
# BACKGROUND gives the colour to put such pixels on, as six hex digits
# (FFFFFF, or #FFFFFF). COLOURS writes the indexed form with at most N
# colours, 2 to 256 (qeltool convert --colours N): a palette of at most N
# entries is kept, an image of at most N colours gets them exactly, and
# any other is reduced. A failed conversion fails the build with qeltool's
# message, which names the image and the reason, and leaves no icon source
# behind.
#
# qeltool is QELTOOL_EXECUTABLE when that is set, else mkqel::qeltool. A
# cross build runs no command it builds: with mkqel built inside it, the
# icons are converted by a qeltool that mkqel builds for the build machine
# (MKQEL_HOST_QELTOOL, with the compiler MKQEL_HOST_CXX), or the call stops
# with a message that asks for QELTOOL_EXECUTABLE.
cmake_minimum_required(VERSION 3.17)

# C up to C23 and C++ up to C++20: no icon may be named so.
set(_MKQEL_KEYWORDS
  _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128 _Decimal32 _Decimal64
  _Generic _Imaginary _Noreturn _Static_assert _Thread_local alignas alignof and and_eq asm
  auto bitand bitor bool break case catch char char16_t char32_t char8_t class co_await
  co_return co_yield compl concept const const_cast consteval constexpr constinit continue
  decltype default delete do double dynamic_cast else enum explicit export extern false
  float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
  operator or or_eq private protected public register reinterpret_cast requires restrict
  return short signed sizeof static static_assert static_cast struct switch template this
  thread_local throw true try typedef typeid typename typeof typeof_unqual union unsigned
  using virtual void volatile wchar_t while xor xor_eq)

# COLOURS, where given, checked and put in the variable `out` as qeltool's
# option; `caller` names the function in the message.
macro(_mkqel_colours_option caller out)
  set(${out} "")
  if(DEFINED ARG_COLOURS)
    if(NOT ARG_COLOURS MATCHES "^[0-9]+$" OR ARG_COLOURS LESS 2 OR ARG_COLOURS GREATER 256)
      message(FATAL_ERROR "${caller}: COLOURS \"${ARG_COLOURS}\" is not a number of colours from 2 to 256")
    endif()
    set(${out} --colours "${ARG_COLOURS}")
  endif()
endmacro()

function(mkqel_add_icon target)
  # Every argument as given: a path with a semicolon would split into two.
  if(NOT ARGC GREATER 1)
    message(FATAL_ERROR "mkqel_add_icon: give a target and an image")
  endif()
  set(bitmap "${ARGV1}")
  if(bitmap MATCHES ";")
    message(FATAL_ERROR "mkqel_add_icon: the bitmap path \"${bitmap}\" holds a semicolon, "
      "which CMake reads as a list separator; rename the file or its folder")
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "NAME;OUTPUT;BACKGROUND;COLOURS" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mkqel_add_icon: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "mkqel_add_icon: ${ARG_KEYWORDS_MISSING_VALUES} needs a value")
  endif()
  set(background "")
  if(DEFINED ARG_BACKGROUND)
    if(NOT ARG_BACKGROUND MATCHES "^#?[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
      message(FATAL_ERROR "mkqel_add_icon: BACKGROUND \"${ARG_BACKGROUND}\" is not a colour: "
        "give six hex digits, red, green and blue, such as FFFFFF")
    endif()
    set(background --background "${ARG_BACKGROUND}")
  endif()
  _mkqel_colours_option(mkqel_add_icon colours)
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "mkqel_add_icon: ${target} is not a target")
  endif()
  if(DEFINED QELTOOL_EXECUTABLE AND NOT QELTOOL_EXECUTABLE STREQUAL "")
    set(qeltool "${QELTOOL_EXECUTABLE}")
    set(builds_qeltool "")
  elseif(TARGET mkqel::qeltool)
    get_target_property(imported mkqel::qeltool IMPORTED)
    get_property(host_qeltool GLOBAL PROPERTY MKQEL_HOST_QELTOOL)
    if(imported OR NOT CMAKE_CROSSCOMPILING)
      # Installed, or built here for this machine.
      set(qeltool "$<TARGET_FILE:mkqel::qeltool>")
      set(builds_qeltool mkqel::qeltool)
    elseif(host_qeltool)
      set(qeltool "${host_qeltool}")
      set(builds_qeltool mkqel_host_tools)
    else()
      message(FATAL_ERROR "mkqel_add_icon: this cross build's qeltool runs only on its target; "
        "set QELTOOL_EXECUTABLE to a qeltool that runs on this machine, or give "
        "MKQEL_HOST_CXX, this machine's C++ compiler, with MKQEL_HOST_QELTOOL on")
    endif()
  else()
    message(FATAL_ERROR "mkqel_add_icon: no qeltool: mkqel::qeltool is not known here and "
      "QELTOOL_EXECUTABLE is not set")
  endif()

  get_filename_component(bitmap "${bitmap}" ABSOLUTE)
  get_filename_component(file "${bitmap}" NAME)
  if(DEFINED ARG_NAME)
    set(name "${ARG_NAME}")
    set(what "icon name \"${name}\"")
  else()
    get_filename_component(name "${bitmap}" NAME_WLE)
    set(what "icon name \"${name}\", taken from ${file},")
  endif()
  # The rule qeltool holds names to: a C identifier of at most
  # _MKQEL_NAME_MOST characters (qeltool's longest, which a test holds it
  # to), no keyword, and not reserved for the compiler.
  set(_MKQEL_NAME_MOST 255)
  string(LENGTH "${name}" length)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    set(problem "is not a C identifier")
  elseif(length GREATER _MKQEL_NAME_MOST)
    set(problem "is longer than ${_MKQEL_NAME_MOST} characters")
  elseif(name IN_LIST _MKQEL_KEYWORDS)
    set(problem "is a C or C++ keyword")
  elseif(name MATCHES "^(__|_[A-Z])")
    set(problem "is reserved for the compiler and its library")
  endif()
  if(DEFINED problem)
    if(DEFINED ARG_NAME)
      message(FATAL_ERROR "mkqel_add_icon: the ${what} ${problem}")
    endif()
    message(FATAL_ERROR "mkqel_add_icon: the ${what} ${problem}; pass NAME")
  endif()

  # One icon of a name in a target, whichever directory adds it.
  get_property(icons TARGET "${target}" PROPERTY MKQEL_ICONS)
  foreach(icon IN LISTS icons)
    string(REPLACE "|" ";" pair "${icon}")
    list(GET pair 0 taken)
    list(GET pair 1 before)
    if(taken STREQUAL name)
      message(FATAL_ERROR "mkqel_add_icon: ${target} has two icons named ${name}: "
        "${before} and ${bitmap}; give one of them another NAME")
    endif()
  endforeach()
  set_property(TARGET "${target}" APPEND PROPERTY MKQEL_ICONS "${name}|${bitmap}")

  get_target_property(binary_dir "${target}" BINARY_DIR)
  set(folder "${binary_dir}/mkqel_icons/${target}")
  if(DEFINED ARG_OUTPUT)
    set(output "${ARG_OUTPUT}")
    if(NOT IS_ABSOLUTE "${output}")
      set(output "${folder}/${output}")
    endif()
  else()
    set(output "${folder}/${name}.qel")
  endif()
  get_filename_component(output "${output}" ABSOLUTE)
  get_filename_component(real_output "${output}" REALPATH)
  get_filename_component(real_bitmap "${bitmap}" REALPATH)
  if(real_output STREQUAL real_bitmap)
    message(FATAL_ERROR "mkqel_add_icon: OUTPUT ${output} is the bitmap itself")
  endif()
  get_filename_component(output_folder "${output}" DIRECTORY)

  # qeltool is built first when it is built here.
  set(depends "${bitmap}" "${qeltool}" ${builds_qeltool})
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${output_folder}"
    COMMAND "${qeltool}" convert ${background} ${colours} "${bitmap}" "${output}" "${name}"
    DEPENDS ${depends}
    COMMENT "Converting ${file} into ${name}.qel"
    VERBATIM)
  # The conversion runs in this directory, which may not be the target's:
  # a target of its own here, which the target depends on, builds it. Its
  # name is unique: no icon name holds a dot.
  set(step "mkqel_icon.${target}.${name}")
  add_custom_target(${step} DEPENDS "${output}")
  add_dependencies("${target}" ${step})
  target_include_directories("${target}" PRIVATE "${output_folder}")
endfunction()
