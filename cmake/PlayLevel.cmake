# What the checks of a level played by a pad script share.
#
# play_level(<what> <command>...): runs the game's command line with its warnings shown, keeps
# what it printed in `out` and `err` (and in <OUTPUT>/played.txt when the check has an output
# folder, which the census of the level checks reads, cmake/CheckActorCensus.cmake) and the
# line to play it again in `replay`, and stops with them when level_run_verdict finds the run
# at fault: with LOADS_CLEAN also where the level got ready with warnings, with SEEN_CLEAN
# where the run drew what cannot be seen, with BODIES_CLEAN where two characters' bodies stood
# inside each other.
#
# Run as a script, it gives a run played elsewhere (scripts/play-level.sh) the same verdict:
#   cmake -DSTATUS=<status> -DOUT_FILE=<stdout> -DERR_FILE=<stderr> -DWHAT=<what>
#         [-DLOADS_CLEAN=ON] [-DSEEN_CLEAN=ON] -P PlayLevel.cmake
# fails, saying why (the first lines on stderr), when level_run_verdict finds a fault.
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
  level_run_verdict("${status}" "${out}" "${err}" play_fault)
  if(play_fault)
    message(FATAL_ERROR "${what} ${play_fault}\nplay it again: ${replay}\n${out}\n${err}")
  endif()
endmacro()

# level_run_verdict(<status> <stdout> <stderr> <variable>): sets the variable to the first
# fault of a level check's run, or to nothing: level_run_fault's, then for each part of the
# verdict the check asks for (LOADS_CLEAN, SEEN_CLEAN, BODIES_CLEAN) the first line of the
# output that fails it (level_run_line_<part>), with what that says (level_run_says_<part>).
function(level_run_verdict status out err variable)
  level_run_fault("${status}" "${out}" "${err}" fault)
  foreach(part IN ITEMS LOADS_CLEAN SEEN_CLEAN BODIES_CLEAN)
    if(NOT fault AND ${part})
      level_run_line("${out}" "${level_run_line_${part}}" line)
      if(line)
        set(fault "${level_run_says_${part}}: ${line}")
      endif()
    endif()
  endforeach()
  set(${variable} "${fault}" PARENT_SCOPE)
endfunction()

# level_run_line(<text> <regex> <variable>): sets the variable to what the regular
# expression's first group matches first in the text, or to nothing.
function(level_run_line text regex variable)
  set(line "")
  if(text MATCHES "${regex}")
    set(line "${CMAKE_MATCH_1}")
  endif()
  set(${variable} "${line}" PARENT_SCOPE)
endfunction()

# The level got ready with warnings (a file its actors or the hero's set for the level cannot
# open), which the game says on its output, not on the warning channel: a fight would run
# without what it names.
set(level_run_line_LOADS_CLEAN "(Level '[^'\n]*' is ready, with warnings|Can't open '[^\n]*)")
set(level_run_says_LOADS_CLEAN "warns as it loads")

# level_run_fault(<status> <stdout> <stderr> <variable>): sets the variable to what is wrong
# with a level check's run, or to nothing: the game ended with a status (with the first
# lines of its reason, the host's "*** ... ***" heading on stderr and what follows it: a
# level the run was asked for that did not load, a fatal stop, a refused option), on its
# fatal screen, or with a level that did not get ready; or it warned at any time of the run
# (the first warning, as expect_no_warning finds it).
function(level_run_fault status out err variable)
  set(fault "")
  if(NOT status EQUAL 0 OR out MATCHES "\\*\\*\\* fatal screen \\*\\*\\*" OR out MATCHES "Unable to get ready for level")
    set(fault "ended with status ${status}")
    if(err MATCHES "\\*\\*\\* [^\n]* \\*\\*\\*(\n[^\n]*)?(\n[^\n]*)?(\n[^\n]*)?(\n[^\n]*)?")
      string(STRIP "${CMAKE_MATCH_0}" why)
      set(fault "${fault}:\n${why}")
    elseif(out MATCHES "Unable to get ready for level[^\n]*(\n[^\n]*)?(\n[^\n]*)?")
      set(fault "${fault}:\n${CMAKE_MATCH_0}")
    endif()
  elseif(err MATCHES "${level_run_warning}")
    set(fault "warned: ${CMAKE_MATCH_2}")
  endif()
  set(${variable} "${fault}" PARENT_SCOPE)
endfunction()

# A warning is the game's line "[<channel>] <file>(<line>): ..." on stderr.
set(level_run_warning "(^|\n)(\\[[A-Za-z0-9_ ]*\\] [A-Za-z0-9_.]+\\([0-9]+\\): [^\n]*)")

# The closing report's line on what the player could not have seen: two of the texts and
# panels drawn over the scene (messages, the HUD's, dialog boxes, menus shown in play) drawn
# over each other, or the camera inside the character it follows outside first person.
set(level_run_line_SEEN_CLEAN "(Drawn over each other[^\n]*|Camera main nearest [^\n]*in his body in [1-9][^\n]*)")
set(level_run_says_SEEN_CLEAN "drew what cannot be seen")

# The closing report's line on two characters whose collision holds between them standing
# with their posed bodies inside each other, deeper than a limb's brush, in some frames.
set(level_run_line_BODIES_CLEAN "(Bodies inside each other[^\n]*)")
set(level_run_says_BODIES_CLEAN "stood bodies inside each other")

# expect_seen_clean(<closing report> <what>): what the player could not have seen
# (level_run_line_SEEN_CLEAN) stops the run with what. The checks given -DSEEN_CLEAN=ON ask
# for it.
function(expect_seen_clean text what)
  level_run_line("${text}" "${level_run_line_SEEN_CLEAN}" unseen)
  if(unseen)
    message(FATAL_ERROR "${what}: ${unseen}\n${text}")
  endif()
endfunction()

# expect_no_warning(<warning channel text> <what>): a warning is the game's line
# "[<channel>] <file>(<line>): ..." and means its data or its code is at fault (a file it
# cannot open, an animation a model lacks, an action out of turn), at load or in play; the
# first stops the run with what, the warning and everything printed.
function(expect_no_warning text what)
  if(text MATCHES "${level_run_warning}")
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

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(READ ${OUT_FILE} out)
  file(READ ${ERR_FILE} err)
  level_run_verdict("${STATUS}" "${out}" "${err}" fault)
  if(fault)
    # The reason as it stands, then the error that sets the status.
    message(NOTICE "${WHAT} ${fault}")
    message(FATAL_ERROR "${WHAT} fails as its check would")
  endif()
endif()
