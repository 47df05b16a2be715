# What the checks of a level played by a pad script share.
#
# play_level(<what> <command>...): runs the game's command line with its warnings shown, keeps
# what it printed in `out` and `err` (and in <OUTPUT>/played.txt when the check has an output
# folder, which the census of the level checks reads, cmake/CheckActorCensus.cmake) and the
# line to play it again in `replay`, and stops with them when the game ended with a status or
# on its fatal screen, the level did not get ready, the game warned at any time of the run
# (expect_no_warning), or, with SEEN_CLEAN, the run drew what cannot be seen
# (expect_seen_clean).
macro(play_level what)
  set(play_command ${ARGN})
  list(FIND play_command --warnings play_warnings)
  if(play_warnings EQUAL -1)
    list(APPEND play_command --warnings)
  endif()
  execute_process(COMMAND ${play_command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE ";" " " replay "${play_command}")
  if(OUTPUT)
    file(WRITE ${OUTPUT}/played.txt "${out}")
  endif()
  if(NOT status EQUAL 0 OR out MATCHES "\\*\\*\\* fatal screen \\*\\*\\*" OR out MATCHES "Unable to get ready for level")
    message(FATAL_ERROR "${what} ended with status ${status}\nplay it again: ${replay}\n${out}\n${err}")
  endif()
  expect_no_warning("${err}" "${what} (play it again: ${replay})")
  if(SEEN_CLEAN)
    expect_seen_clean("${out}" "${what} (play it again: ${replay})")
  endif()
endmacro()

# expect_seen_clean(<closing report> <what>): what the player could not have seen, as the
# closing report counts it, stops the run with what: two messages drawn over each other, or
# the camera inside the character it follows outside first person. The checks given
# -DSEEN_CLEAN=ON ask for it.
function(expect_seen_clean text what)
  if(text MATCHES "(Messages drawn over each other[^\n]*|Camera main nearest [^\n]*in his body in [1-9][^\n]*)")
    message(FATAL_ERROR "${what}: ${CMAKE_MATCH_1}\n${text}")
  endif()
endfunction()

# expect_no_warning(<warning channel text> <what>): a warning is the game's line
# "[<channel>] <file>(<line>): ..." and means its data or its code is at fault (a file it
# cannot open, an animation a model lacks, an action out of turn), at load or in play; the
# first stops the run with what, the warning and everything printed.
function(expect_no_warning text what)
  if(text MATCHES "(^|\n)(\\[[A-Za-z0-9_ ]*\\] [A-Za-z0-9_.]+\\([0-9]+\\): [^\n]*)")
    message(FATAL_ERROR "${what} warned: ${CMAKE_MATCH_2}\n${text}")
  endif()
endfunction()

# expect_each(<text> <what> <pattern>...): each pattern (a regular expression) must match
# somewhere in the text; the first that does not stops the run with what and the text.
function(expect_each text what)
  foreach(pattern IN LISTS ARGN)
    if(NOT text MATCHES "${pattern}")
      message(FATAL_ERROR "${what}: no \"${pattern}\"\n${text}")
    endif()
  endforeach()
endfunction()
