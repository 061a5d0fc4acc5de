# Linux on aarch64 with Debian's cross compiler (g++-aarch64-linux-gnu); the tests
# run under qemu-aarch64, from qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Debian's multiarch packages for the target (libpng-dev:arm64) install
# under /usr/lib/aarch64-linux-gnu: the root is searched too, in that
# architecture's folders.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(MKQEL_QEMU qemu-aarch64)
if(MKQEL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MKQEL_QEMU} -L /usr/aarch64-linux-gnu)
endif()
