# The level checks' shared run (play_level) on a stand-in for the game, a shell command that
# prints what a run prints: a run with no warning passes; a warning fails it wherever in the
# run it comes, after the level got ready as well as at load, and the failure names it. With
# SEEN_CLEAN a closing report of messages drawn over each other, or of the camera in the
# hero's body, fails it too; a camera that never entered him does not, nor either line
# without SEEN_CLEAN.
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
set(overlaid "echo 'Messages drawn over each other in 3 frames, first \\\"A\\\" and \\\"B\\\"'")
set(inside "echo \"Camera main nearest the hero's capsule 0.00, in his body in 4 frames\"")
set(outside "echo \"Camera main nearest the hero's capsule 2.10, in his body in 0 frames\"")
# Each case: its name|what the stand-in prints|the failure expected (empty to pass)|SEEN_CLEAN.
set(cases
    "clean|${ready} && echo 'Starting up' >&2|"
    "warned late in play|${ready} && ${late}|warned: \\[General\\] Spawner\\.cpp\\(88\\): Wave::vActivate"
    "warned at load|${early} && ${ready}|warned: \\[TEXTURE\\] TextureFile\\.cpp\\(12\\)"
    "drew messages over each other|${ready} && ${overlaid}|Messages drawn over each other in 3 frames|ON"
    "put the camera in the hero|${ready} && ${inside}|in his body in 4 frames|ON"
    "kept the camera out of the hero|${ready} && ${outside}||ON"
    "drew messages over each other unasked|${ready} && ${overlaid}||")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 prints)
  list(GET case 2 failure)
  list(LENGTH case fields)
  set(seen "")
  if(fields GREATER 3)
    list(GET case 3 seen)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} "-DPRINTS=${prints}" "-DSEEN_CLEAN=${seen}"
                  -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_check_outcome("the run '${name}'" "${status}" "${err}" "${failure}")
endforeach()
