# Plays the run command's game on the sample disc, as scripts/run-game.sh does (a flash
# memory with save slot 0 used, the front end's pad script and then the fight's, the
# drive's rate), and checks how the first fight ended: the grunt beaten and gone, the hero
# standing, and the comrade his fall called out of the spawner beaten too (gone, or dead).
#   cmake -DGAME=<game> -DSAVE_FLASH=<make_save_flash> -DDISC=<disc> -DOUTPUT=<folder> -P CheckFight.cmake
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${SAVE_FLASH} ${OUTPUT}/nand 0 0 0 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_save_flash ended with status ${status}")
endif()
execute_process(COMMAND ${GAME} --disc=${DISC} --output=${OUTPUT} --nand=${OUTPUT}/nand --frames=2000 --clock=manual
                        --disc-rate=1000000 --padscript=${DISC}/input/frontend.pad,${DISC}/automation/fight.pad
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the game ended with status ${status}\n${out}\n${err}")
endif()
if(NOT out MATCHES "Character Grunt CDirerEreduze pos \\([^)]*\\) health 0/[0-9]+ state S_DONE")
  message(FATAL_ERROR "the grunt was not beaten and gone at the end of the run\n${out}")
endif()
if(out MATCHES "Character DirerEreduze0 CDirerEreduze pos \\([^)]*\\) health [1-9]")
  message(FATAL_ERROR "the grunt from the spawner was not beaten\n${out}")
endif()
if(NOT out MATCHES "Character Hero CHarvik pos \\([^)]*\\) health [1-9][0-9]*/[0-9]+ state ")
  message(FATAL_ERROR "the hero did not come out of the fight alive\n${out}")
endif()
