# Windows on x86_64 with Debian's MinGW-w64 (g++-mingw-w64-x86-64); the
# tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The POSIX-thread variant: GoogleTest needs std::mutex, which the Win32
# variant lacks.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# wine's own notes on what it does not implement would land in the
# standard error that the tests check. With the address space laid out at
# random, about one wine start in 6,000 fails before the program runs
# (status 1, no message): the randomly placed heap can cover the fixed
# address that wine needs. setarch -R turns that off for wine and every
# process it starts, where the system lets it (a container may not).
find_program(MKQEL_WINE NAMES wine64 wine)
find_program(MKQEL_SETARCH setarch)
if(MKQEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${MKQEL_WINE})
  if(MKQEL_SETARCH)
    execute_process(COMMAND ${MKQEL_SETARCH} -R true RESULT_VARIABLE fixed_layout
      OUTPUT_QUIET ERROR_QUIET)
    if(fixed_layout EQUAL 0)
      set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all ${MKQEL_SETARCH} -R ${MKQEL_WINE})
    endif()
  endif()
endif()
