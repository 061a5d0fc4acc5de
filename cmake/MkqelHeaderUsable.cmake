# mkqel_header_usable(VAR DIR HEADER): VAR is true where this compiler
# compiles a file that includes HEADER from the folder DIR. A library of
# one header is found by its folder alone, and a cross compiler that is
# given no root to search can find the build machine's own /usr/include,
# whose C headers are not its own: such a folder is of no use to it.
include(CheckCXXSourceCompiles)
function(mkqel_header_usable var dir header)
  set(CMAKE_REQUIRED_INCLUDES "${dir}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("#include <cstdint>\n#include <${header}>\nint main() { return 0; }\n" ${var})
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()
