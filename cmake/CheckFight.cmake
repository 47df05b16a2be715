# Plays the run command's game on the sample disc, as scripts/run-game.sh does (a flash
# memory with save slot 0 used, the front end's pad script and then the fight's, the
# drive's rate, the manual clock), and checks how the first fight ended, line for line in
# the closing report: the grunt beaten and gone, the hero standing unhurt and idle, and the
# comrade his fall called out of the spawner beaten and gone too; the run warns of nothing.
# On the manual clock the run is a function of its inputs, so the ending is exact; only the
# positions are left open, since compilers round floating point differently.
#   cmake -DGAME=<game> -DSAVE_FLASH=<make_save_flash> -DDISC=<disc> -DOUTPUT=<folder> -P CheckFight.cmake
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${SAVE_FLASH} ${OUTPUT}/nand 0 0 0 RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_save_flash ended with status ${status}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/PlayLevel.cmake)
play_level("the fight" ${GAME} --disc=${DISC} --output=${OUTPUT} --nand=${OUTPUT}/nand --frames=2000 --clock=manual
           --disc-rate=1000000 --padscript=${DISC}/input/frontend.pad,${DISC}/automation/fight.pad)
# The title, save slot 0 (used: it loads at once), the main menu's extras and their credits,
# back to the main menu, the level select's first level and the replay question answered,
# the loading screen, the first level's checkpoint saved as it starts; in the first level the
# pause screen's options, where the game options change and are saved; then the command
# file's sample level, where the fight's pad script ends with the pause screen.
include(${CMAKE_CURRENT_LIST_DIR}/ExpectInOrder.cmake)
expect_lines("${out}" "the front end's way (play it again: ${replay})" "(Menu |Saving |Loaded level |Restored save slot )"
  "Menu screen loading" "Loaded level FrontEnd\\.lvl: .*"
  "Menu screen title" "Menu screen save slots" "Menu save slots chose slot 0, used"
  "Menu screen main menu" "Menu main menu chose Extras" "Menu screen extras" "Menu extras chose Credits"
  "Menu screen credits" "Menu screen extras" "Menu screen main menu" "Menu main menu chose Level Select"
  "Menu screen level select" "Menu level select chose The Courtyard"
  "Menu dialog Play this level\\? Progress since its last start will be lost\\." "Menu dialog answered Yes"
  "Menu screen loading" "Saving save slot 0 in level Level1\\.lvl, with its checkpoint" "Loaded level Level1\\.lvl: .*"
  "Menu screen pause" "Menu pause chose Options" "Menu screen options" "Menu options chose Game"
  "Menu screen game options" "Saving the options to save slot 0" "Menu screen options" "Menu screen pause"
  "Loaded level sample\\.lvl: .*" "Menu screen pause")
# The grunt's and the hero's closing lines, whole but for the positions.
set(position "\\([-0-9., ]+\\)")
foreach(ending
    "the grunt beaten and gone|Character Grunt CDirerEreduze pos ${position} health 0/60 state S_DONE"
    "the hero unhurt and idle|Character Hero CHarvik pos ${position} health 1000/1000 state S_IDLE")
  string(REPLACE "|" ";" ending "${ending}")
  list(GET ending 0 what)
  list(GET ending 1 line)
  if(NOT out MATCHES "(^|\n)${line}\n")
    message(FATAL_ERROR "the fight did not end with ${what}\n${out}")
  endif()
endforeach()
# The comrade, once beaten, leaves the level for the spawner's recycler, and the report
# lists him among the recycled.
if(out MATCHES "(^|\n)Character DirerEreduze0 [^\n]*[^)]\n")
  message(FATAL_ERROR "the grunt from the spawner is still in the level\n${out}")
endif()
if(NOT out MATCHES "(^|\n)Character DirerEreduze0 CDirerEreduze pos ${position} health 0/60 state S_DONE \\(recycled\\)\n")
  message(FATAL_ERROR "the grunt from the spawner was not beaten and recycled\n${out}")
endif()
