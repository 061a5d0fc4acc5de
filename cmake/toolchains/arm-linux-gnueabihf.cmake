# Linux on 32-bit ARM (armhf) with Debian's cross compiler (g++-arm-linux-gnueabihf); the tests
# run under qemu-arm, from qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# Debian's multiarch packages for the target (libpng-dev:armhf) install
# under /usr/lib/arm-linux-gnueabihf: the root is searched too, in that
# architecture's folders.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf /)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(MKQEL_QEMU qemu-arm)
if(MKQEL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MKQEL_QEMU} -L /usr/arm-linux-gnueabihf)
endif()
