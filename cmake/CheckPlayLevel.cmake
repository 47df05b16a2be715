# The level checks' shared run (play_level) on a stand-in for the game, a shell command that
# prints what a run prints: a run with no warning passes; a warning fails it wherever in the
# run it comes, after the level got ready as well as at load, and the failure names it. A run
# that ends with a status fails it with the reason the run gave on stderr first (a level it
# was asked for that did not load, a fatal stop). With SEEN_CLEAN a closing report of things
# drawn over each other (two messages, the level's title banner over a notice, a menu's
# dialog over a text), or of the camera in the hero's body, fails it too; a camera that never
# entered him does not, nor either line without SEEN_CLEAN. With LOADS_CLEAN a level that got
# ready with warnings (which the game prints on its output, not the warning channel) fails
# it, and a file it could not open; without LOADS_CLEAN neither does. A run played by hand
# (scripts/play-level.sh, PlayLevel.cmake as a script, given LOADS_CLEAN and SEEN_CLEAN as
# play-level.sh gives them) gets the same verdict.
#   cmake -P CheckPlayLevel.cmake
cmake_policy(SET CMP0007 NEW)
if(DEFINED PRINTS)
  include(${CMAKE_CURRENT_LIST_DIR}/PlayLevel.cmake)
  play_level("the stand-in" sh -c "${PRINTS}")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ExpectCheckOutcome.cmake)
set(ready "echo \"Level 'x.lvl' is ready\" && echo 'Presented 9 frames'")
set(late "echo '[General] Spawner.cpp(88): Wave::vActivate: not in valid state to activate!' >&2")
set(early "echo '[TEXTURE] TextureFile.cpp(12): grain.tga was NOT FOUND' >&2")
set(unloaded "${ready} && echo '*** run failed (status 3) ***' >&2 && echo \"Can't load level NoSuch.lvl.\" >&2 && echo \"Can't open world/NoSuch.lvl\" >&2 && exit 3")
set(fatal "echo '*** fatal screen ***' && echo '*** fatal screen ***' >&2 && echo 'Msg: Out of memory' >&2 && exit 1")
set(overlaid "echo 'Drawn over each other in 3 frames, first \"A\" and \"B\"'")
set(banner "echo 'Drawn over each other in 12 frames, first panel missionTitleBar.band and \"Relic found\"'")
set(dialog "echo 'Drawn over each other in 40 frames, first \"Orb Magnet\" and panel _level0.dialog'")
set(inside "echo \"Camera main nearest the hero's capsule 0.00, in his body in 4 frames\"")
set(bodies "echo 'Bodies inside each other in 184 frames, first Hero and Kolrath at frame 1415, deepest 0.81'")
set(outside "echo \"Camera main nearest the hero's capsule 2.10, in his body in 0 frames\"")
set(ready_warned "echo \"Level 'x.lvl' is ready, with warnings\" && echo 'Collision setup problem...' && echo 'Presented 9 frames'")
set(unopened "echo \"Can't open 'characters/x.ani'\" && ${ready}")
# Each case: its name|what the stand-in prints|the failure expected (empty to pass)|the part
# of the verdict asked for (SEEN_CLEAN, LOADS_CLEAN; empty for neither).
set(cases
    "clean|${ready} && echo 'Starting up' >&2|"
    "warned late in play|${ready} && ${late}|warned: \\[General\\] Spawner\\.cpp\\(88\\): Wave::vActivate"
    "warned at load|${early} && ${ready}|warned: \\[TEXTURE\\] TextureFile\\.cpp\\(12\\)"
    "did not load the level it was asked for|${unloaded}|ended with status 3: \\*\\*\\* run failed \\(status 3\\) \\*\\*\\* Can't load level NoSuch\\.lvl\\. Can't open world/NoSuch\\.lvl play it again"
    "stopped on the fatal screen|${fatal}|ended with status 1: \\*\\*\\* fatal screen \\*\\*\\* Msg: Out of memory play it again"
    "drew messages over each other|${ready} && ${overlaid}|Drawn over each other in 3 frames|SEEN_CLEAN"
    "drew the title banner over a notice|${ready} && ${banner}|Drawn over each other in 12 frames, first panel missionTitleBar\\.band|SEEN_CLEAN"
    "drew a dialog over a text|${ready} && ${dialog}|Drawn over each other in 40 frames, first .Orb Magnet. and panel _level0\\.dialog|SEEN_CLEAN"
    "put the camera in the hero|${ready} && ${inside}|in his body in 4 frames|SEEN_CLEAN"
    "stood two bodies inside each other|${ready} && ${bodies}|stood bodies inside each other: Bodies inside each other in 184 frames, first Hero and Kolrath|BODIES_CLEAN"
    "stood two bodies inside each other unasked|${ready} && ${bodies}||SEEN_CLEAN"
    "kept the camera out of the hero|${ready} && ${outside}||SEEN_CLEAN"
    "drew messages over each other unasked|${ready} && ${overlaid}||"
    "got ready with warnings|${ready_warned}|warns as it loads: Level 'x\\.lvl' is ready, with warnings|LOADS_CLEAN"
    "could not open a file as it loaded|${unopened}|warns as it loads: Can't open 'characters/x\\.ani'|LOADS_CLEAN"
    "got ready with warnings unasked|${ready_warned}||")
string(RANDOM LENGTH 8 token)
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/check-play-level-${token})
file(MAKE_DIRECTORY ${scratch})
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 prints)
  list(GET case 2 failure)
  list(LENGTH case fields)
  set(asked)
  if(fields GREATER 3)
    list(GET case 3 part)
    if(part)
      set(asked -D${part}=ON)
    endif()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} "-DPRINTS=${prints}" ${asked}
                  -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_check_outcome("the run '${name}'" "${status}" "${err}" "${failure}")
  # The same run played by hand, its verdict given afterwards.
  execute_process(COMMAND sh -c "${prints}" RESULT_VARIABLE played OUTPUT_FILE ${scratch}/out.txt
                  ERROR_FILE ${scratch}/err.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSTATUS=${played} -DOUT_FILE=${scratch}/out.txt
                  -DERR_FILE=${scratch}/err.txt "-DWHAT=the stand-in" ${asked}
                  -P ${CMAKE_CURRENT_LIST_DIR}/PlayLevel.cmake
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  string(REGEX REPLACE " play it again.*" "" failure "${failure}")
  expect_check_outcome("the run '${name}' played by hand" "${status}" "${err}" "${failure}")
endforeach()
file(REMOVE_RECURSE ${scratch})
