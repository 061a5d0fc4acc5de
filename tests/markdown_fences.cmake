# The code fences of the Markdown pages, as CommonMark reads them: every
# fence that opens a block is closed, and a closing fence holds nothing
# after its backquotes (text there makes the fence no fence, and the rest
# of the page code). Fences may be indented, as in a list item.
#
#   cmake -DFILES=<page;page...> -P markdown_fences.cmake
set(faults "")
foreach(page IN LISTS FILES)
  file(STRINGS "${page}" lines)
  set(open "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "^[ \t]+" "" trimmed "${line}")
    if(NOT trimmed MATCHES "^```")
      continue()
    endif()
    if(open STREQUAL "")
      set(open ${number})
    elseif(trimmed MATCHES "^```[ \t]*$")
      set(open "")
    else()
      string(APPEND faults "${page}:${number}: text after the fence that closes the block of line ${open}\n")
      set(open "")
    endif()
  endforeach()
  if(NOT open STREQUAL "")
    string(APPEND faults "${page}:${open}: a code block that is never closed\n")
  endif()
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "${faults}")
endif()
