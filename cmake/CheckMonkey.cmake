# Monkey play: the game plays a level on a random pad script (make_pad_script, from a seed)
# for a number of frames on the manual clock, and must end by its frame limit: no fatal
# stop, no sanitizer report, no other early end.
#   cmake -DGAME=<game> -DPAD_TOOL=<make_pad_script> -DDISC=<disc> -DOUTPUT=<folder>
#         -DSEED=<n> -DFRAMES=<n> [-DLEVEL=<name.lvl>] -P CheckMonkey.cmake
# Without LEVEL the plain run plays the sample level (--autorun=0). With it the disc is
# copied into the output folder with a command file that loads that level at once, since
# the disc is one folder and the command file sits at its root.
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/nand)
set(pad ${OUTPUT}/random.pad)
execute_process(COMMAND ${PAD_TOOL} ${pad} ${SEED} ${FRAMES} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_pad_script ended with status ${status}")
endif()
if(LEVEL)
  file(COPY ${DISC}/ DESTINATION ${OUTPUT}/disc)
  set(DISC ${OUTPUT}/disc)
  # The wait outlasts the frame limit, which ends the run.
  file(WRITE ${DISC}/autorun.txt "loadLevel(levelname=\"${LEVEL}\")\nwait(time=100000.0)\nexitGame()\n")
  set(plain_run "")
  set(played ${LEVEL})
else()
  set(plain_run --autorun=0)
  set(played "the sample level")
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
