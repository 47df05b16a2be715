# A new game, quit to the title and continued, as a player goes through the front end on the
# manual clock; the run's log is read line for line (each screen shown, each choice, dialog
# and save, each level loaded and each save slot restored), and neither run may warn or draw
# what cannot be seen.
#
# The first run starts at the title on an empty flash memory (automation/quit_and_continue.pad):
# save slot 0 is empty, so the difficulty question comes and its answer saves the new slot; the
# main menu's New Game loads the first level, whose start is a checkpoint, saved; the pause
# screen's Quit to Title, answered yes, saves the slot with its checkpoint and the title level
# opens on the main menu, whose first item is now Continue; Continue loads the first level and
# restores the slot's checkpoint, and the level plays on (its gate trigger's message again).
# The second run, on that flash memory (input/continue.pad), finds the slot used and continues
# from it: what the first run saved is on the flash memory.
#   cmake -DGAME=<game> -DDISC=<disc> -DOUTPUT=<folder> -P CheckQuitAndContinue.cmake
include(${CMAKE_CURRENT_LIST_DIR}/FrontEndRun.cmake)
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/nand)
set(nand ${OUTPUT}/nand)
set(level1 "Loaded level Level1\\.lvl: .*")
set(title "Loaded level FrontEnd\\.lvl: .*")
set(checkpoint "Saving save slot 0 in level Level1\\.lvl, with its checkpoint")
set(gate "Message: Keeper entered the gate")
play_front_end("the new game quit and continued" ${nand} ${DISC}/automation/quit_and_continue.pad 578
  "${title}" "Menu screen title" "Menu screen save slots" "Menu save slots chose slot 0, empty"
  "Menu dialog Choose a difficulty\\." "Menu dialog answered Normal"
  "Saving save slot 0 in level Level1\\.lvl, without a checkpoint"
  "Menu screen main menu" "Menu main menu chose New Game" "${checkpoint}" "${level1}" "${gate}"
  "Menu screen pause" "Menu pause chose Quit to Title"
  "Menu dialog Quit to the title\\? Progress since the last checkpoint will be lost\\." "Menu dialog answered Yes"
  "${checkpoint}" "${title}" "Menu screen main menu" "Menu main menu chose Continue"
  "Restored save slot 0 in level Level1\\.lvl" "${checkpoint}" "${level1}" "${gate}")
set(OUTPUT ${OUTPUT}/continued)
file(MAKE_DIRECTORY ${OUTPUT})
play_front_end("the saved game continued" ${nand} ${DISC}/input/continue.pad 201
  "${title}" "Menu screen title" "Menu screen save slots" "Menu save slots chose slot 0, used"
  "Menu screen main menu" "Menu main menu chose Continue"
  "Restored save slot 0 in level Level1\\.lvl" "${checkpoint}" "${level1}" "${gate}")
