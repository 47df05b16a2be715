# What the checks of a level played by a pad script share.
#
# play_level(<what> <command>...): runs the game's command line, keeps what it printed in
# `out` and the line to play it again in `replay`, and stops with both when the game ended
# with a status or on its fatal screen, or the level did not get ready (and, with
# SEEN_CLEAN, when the run drew what cannot be seen).
macro(play_level what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE ";" " " replay "${ARGN}")
  if(NOT status EQUAL 0 OR out MATCHES "\\*\\*\\* fatal screen \\*\\*\\*" OR out MATCHES "Unable to get ready for level")
    message(FATAL_ERROR "${what} ended with status ${status}\nplay it again: ${replay}\n${out}\n${err}")
  endif()
  # With -DSEEN_CLEAN=ON, what the player could not have seen, as the closing report counts
  # it: two messages drawn over each other, or the camera inside the character it follows
  # outside first person.
  if(SEEN_CLEAN AND out MATCHES "(Messages drawn over each other[^\n]*|Camera main nearest [^\n]*in his body in [1-9][^\n]*)")
    message(FATAL_ERROR "${what}: ${CMAKE_MATCH_1}\nplay it again: ${replay}\n${out}")
  endif()
endmacro()

# expect_each(<text> <what> <pattern>...): each pattern (a regular expression) must match
# somewhere in the text; the first that does not stops the run with what and the text.
function(expect_each text what)
  foreach(pattern IN LISTS ARGN)
    if(NOT text MATCHES "${pattern}")
      message(FATAL_ERROR "${what}: no \"${pattern}\"\n${text}")
    endif()
  endforeach()
endfunction()
