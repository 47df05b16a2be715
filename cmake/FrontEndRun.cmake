# What the checks of the game's flow share: a run played by a pad script on the manual clock
# whose log is read line for line, each screen the menus showed, each choice, dialog and
# save, each level loaded and each save slot restored, and each message of a level; it may
# neither warn, nor load a level with warnings, nor draw what cannot be seen.
include(${CMAKE_CURRENT_LIST_DIR}/ExpectInOrder.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PlayLevel.cmake)
set(SEEN_CLEAN ON)
set(LOADS_CLEAN ON)
set(front_end_flow "(Menu |Saving |Loaded level |Restored save slot |Message: )")

# play_front_end(<what> <nand> <pad> <frames> <line>...): plays the pad script from the title
# level on the flash memory in the folder, OUTPUT's own run, and reads the flow's lines.
function(play_front_end what nand pad frames)
  play_level("${what}" ${GAME} --disc=${DISC} --output=${OUTPUT} --nand=${nand} --clock=manual --autorun=0
             --level=FrontEnd.lvl --frames=${frames} --padscript=${pad})
  expect_lines("${out}" "${what} (play it again: ${replay})" "${front_end_flow}" ${ARGN})
endfunction()
