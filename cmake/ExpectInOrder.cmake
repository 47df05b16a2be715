# Each of the patterns (regular expressions) must match text in the order given, each on
# or after the line the one before it matched; the first that does not stops the run with
# what, the pattern and the whole text.
#   expect_in_order(<text> <what> <pattern>...)
function(expect_in_order text what)
  set(rest "${text}")
  foreach(pattern IN LISTS ARGN)
    string(REGEX MATCH "${pattern}[^\n]*" found "${rest}")
    if(NOT found)
      message(FATAL_ERROR "${what}: no '${pattern}' after the lines before it\n${text}")
    endif()
    string(FIND "${rest}" "${found}" at)
    string(LENGTH "${found}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endforeach()
endfunction()
