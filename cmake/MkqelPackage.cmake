# The Debian package: cpack -G DEB in the build folder makes
# mkqel_<version>_<arch>.deb with both commands, their manual pages, the
# CMake package, mkqel_add_icon and mkqel.pc, installed under /usr. Its
# dependencies (the libraries qeltool is linked with, libc6) come from
# dpkg-shlibdeps, and those of the image libraries it loads on first use
# from the build; librsvg, which qeltool loads when it first reads an SVG,
# is recommended where it reads SVG files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mkqel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The mkqel developers <mkqel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns images into icon source files for C and C++")
set(CPACK_PACKAGE_DESCRIPTION "An icon source file is a few lines of C declarations (two #defines and
one unsigned char array) that a program compiles in to carry an icon.
qeltool converts, explains, unpacks and shows them, with real exit
statuses and safe output; mkqel keeps the old command's contract.
mkqel_add_icon (CMake) and mkqel.pc (Meson, make) run qeltool at build
time.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The image libraries qeltool loads on first use, which dpkg-shlibdeps
# cannot see: each package that installs one, as the build found it.
if(MKQEL_LOADED_PACKAGES)
  list(REMOVE_DUPLICATES MKQEL_LOADED_PACKAGES)
  list(JOIN MKQEL_LOADED_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
if(MKQEL_HAS_SVG)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS librsvg2-2)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# A stripped install (CPack's CPACK_STRIP_FILES, cmake --install --strip)
# runs strip with its defaults, which keep the compilers' notes in the
# .comment section and the .note section: removed here too, as Debian's
# own packages have them removed.
if(CMAKE_STRIP AND NOT WIN32 AND NOT APPLE)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      set(mkqel_bindir [[${CMAKE_INSTALL_BINDIR}]])
      if(NOT IS_ABSOLUTE \"\${mkqel_bindir}\")
        set(mkqel_bindir \"\${CMAKE_INSTALL_PREFIX}/\${mkqel_bindir}\")
      endif()
      foreach(mkqel_program mkqel qeltool)
        execute_process(COMMAND [[${CMAKE_STRIP}]] --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${mkqel_bindir}/\${mkqel_program}${CMAKE_EXECUTABLE_SUFFIX}\"
          RESULT_VARIABLE mkqel_status)
        if(NOT mkqel_status EQUAL 0)
          message(FATAL_ERROR \"strip did not take \${mkqel_program}'s notes away\")
        endif()
      endforeach()
    endif()")
endif()
