# What the checks of the game's flow share: a run played by a pad script on the manual clock
# whose log is read line for line, each screen the menus showed, each choice, dialog and
# save, each level loaded and each save slot restored, and each message of a level; it may
# neither warn, nor load a level with warnings, nor draw what cannot be seen.
include(${CMAKE_CURRENT_LIST_DIR}/ExpectInOrder.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PlayLevel.cmake)
set(SEEN_CLEAN ON)
set(LOADS_CLEAN ON)
# The flow's lines: the pattern the start of each matches (a check may narrow it).
if(NOT FRONT_END_FLOW)
  set(FRONT_END_FLOW "(Menu |Saving |Loaded level |Restored save slot |Message: )")
endif()
# How the run starts: at the title level, the disc's command file off (a check may start
# with the command file of a copy of the disc instead).
set(front_end_start --autorun=0 --level=FrontEnd.lvl)

# play_front_end(<what> <nand> <pad> <frames> <line>...): plays the pad script (or scripts,
# joined by commas) from the start on the flash memory in the folder, OUTPUT's own run, and
# reads the flow's lines.
function(play_front_end what nand pad frames)
  play_level("${what}" ${GAME} --disc=${DISC} --output=${OUTPUT} --nand=${nand} --clock=manual ${front_end_start}
             --frames=${frames} --padscript=${pad})
  expect_lines("${out}" "${what} (play it again: ${replay})" "${FRONT_END_FLOW}" ${ARGN})
endfunction()
