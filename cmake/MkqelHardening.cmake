# The hardening of mkqel's own code in an optimised build (Release,
# RelWithDebInfo, MinSizeRel), as a distribution builds its packages:
# the stack protector, stack clash protection, fortified libc calls and
# position-independent code in every object, and the commands linked as
# position-independent executables with read-only relocations and
# immediate binding. Each option is taken where this toolchain takes it;
# a Debug build, a sanitizer or fuzzing build, and Windows and WebAssembly
# builds have none. A build type of its own (Debian's None) takes the
# flags its builder gives, and none of these.
#
# Sets MKQEL_HARDENING_COMPILE (for every target of mkqel's) and
# MKQEL_HARDENING_LINK (for the commands), as generator expressions.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
option(MKQEL_HARDENING "Harden mkqel's code in optimised builds (stack protector, fortify, PIE, RELRO, BIND_NOW)" ON)
set(MKQEL_HARDENING_COMPILE "")
set(MKQEL_HARDENING_LINK "")
if(MKQEL_HARDENING AND NOT MKQEL_SANITIZE AND NOT MKQEL_SANITIZE_THREAD AND NOT MKQEL_FUZZ AND NOT WIN32 AND NOT EMSCRIPTEN
    AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(optimised $<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>)
  set(compile "")
  set(link "")
  set(CMAKE_REQUIRED_QUIET ON)
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fPIE)
    string(MAKE_C_IDENTIFIER "MKQEL_CXX_TAKES${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      list(APPEND compile ${flag})
    endif()
  endforeach()
  # Fortified calls need the optimiser, which every build type here runs;
  # a level the flags already give (a builder's -D_FORTIFY_SOURCE=3) stays.
  set(given "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE} ${CMAKE_CXX_FLAGS_RELWITHDEBINFO} ${CMAKE_CXX_FLAGS_MINSIZEREL}")
  if(NOT given MATCHES "_FORTIFY_SOURCE")
    list(APPEND compile -D_FORTIFY_SOURCE=2)
  endif()
  # What the linker takes, tried on a program; a position-independent
  # executable needs its objects compiled for one.
  set(tries "-pie" "-Wl,-z,relro" "-Wl,-z,now")
  foreach(flag IN LISTS tries)
    string(MAKE_C_IDENTIFIER "MKQEL_LINKER_TAKES${flag}" var)
    set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
    set(CMAKE_REQUIRED_FLAGS "")
    if(flag STREQUAL "-pie")
      if(NOT "-fPIE" IN_LIST compile)
        continue()
      endif()
      set(CMAKE_REQUIRED_FLAGS -fPIE)
    endif()
    check_cxx_source_compiles("int main() { return 0; }" ${var})
    if(${var})
      list(APPEND link ${flag})
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  unset(CMAKE_REQUIRED_FLAGS)
  # Each its own expression: a list inside one would be split.
  foreach(flag IN LISTS compile)
    list(APPEND MKQEL_HARDENING_COMPILE "$<${optimised}:${flag}>")
  endforeach()
  foreach(flag IN LISTS link)
    list(APPEND MKQEL_HARDENING_LINK "$<${optimised}:${flag}>")
  endforeach()
  string(REPLACE ";" " " said "${compile};${link}")
  message(STATUS "mkqel: hardening in optimised builds: ${said}")
endif()
