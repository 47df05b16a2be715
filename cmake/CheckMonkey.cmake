# Monkey play: the game plays a level on a random pad script (make_pad_script, from a seed)
# for a number of frames on the manual clock, and must end by its frame limit: no fatal
# stop, no sanitizer report, no other early end; and play must go on: the closing report's
# "Stood still longest:" line gives the longest spell of the hero lying dead, of a fighter in
# S_INVALID and of the game paused with no menu up, and a player waits no longer than two
# seconds for any of them to end (the hero's death takes its own course first: his fall, the
# wait and the fade, under four seconds).
#   cmake -DGAME=<game> -DPAD_TOOL=<make_pad_script> -DDISC=<disc> -DOUTPUT=<folder>
#         -DSEED=<n> -DFRAMES=<n> [-DLEVEL=<name.lvl>] -P CheckMonkey.cmake
# The plain run (--autorun=0) plays the level at once: the one --level names, or without
# LEVEL the sample level.
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/nand)
set(pad ${OUTPUT}/random.pad)
execute_process(COMMAND ${PAD_TOOL} ${pad} ${SEED} ${FRAMES} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_pad_script ended with status ${status}")
endif()
set(plain_run --autorun=0)
set(played "the sample level")
if(LEVEL)
  list(APPEND plain_run --level=${LEVEL})
  set(played ${LEVEL})
endif()
set(command ${GAME} --disc=${DISC} --output=${OUTPUT} --nand=${OUTPUT}/nand --clock=manual --frames=${FRAMES}
            ${plain_run} --padscript=${pad})
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE ";" " " replay "${command}")
set(again "play it again: ${PAD_TOOL} ${pad} ${SEED} ${FRAMES} && ${replay}")
if(NOT status EQUAL 0 OR out MATCHES "\\*\\*\\* fatal screen \\*\\*\\*")
  message(FATAL_ERROR "random play of ${played} on seed ${SEED} ended with status ${status}\n${again}\n${out}\n${err}")
endif()
if(NOT out MATCHES "Presented ${FRAMES} frames")
  message(FATAL_ERROR "random play of ${played} on seed ${SEED} ended before its ${FRAMES} frames\n${again}\n${out}\n${err}")
endif()
# The spells in which play stood still, by the closing report (seconds, compared as numbers).
set(length "([0-9]+\\.[0-9]+) s[^;\n]*")
if(NOT out MATCHES "(Stood still longest: hero dead ${length}; a fighter in S_INVALID ${length}; paused with no menu up ${length})\n")
  message(FATAL_ERROR "random play of ${played} on seed ${SEED}: the closing report says nothing of play standing still\n${again}\n${out}\n${err}")
endif()
set(stood "${CMAKE_MATCH_1}")
set(spells "${CMAKE_MATCH_2}|6|the hero stayed dead" "${CMAKE_MATCH_3}|2|a fighter stayed in S_INVALID"
           "${CMAKE_MATCH_4}|2|the game stayed paused with no menu up")
foreach(spell IN LISTS spells)
  string(REPLACE "|" ";" spell "${spell}")
  list(GET spell 0 seconds)
  list(GET spell 1 limit)
  list(GET spell 2 what)
  if(seconds GREATER limit)
    message(FATAL_ERROR "random play of ${played} on seed ${SEED}: ${what} over ${limit} s (${stood})\n${again}\n${out}\n${err}")
  endif()
endforeach()
