# A way through the game's flow played by a pad script on the manual clock, read line for line
# (cmake/FrontEndRun.cmake): each of LINES (regular expressions of whole lines, joined with "@@")
# in turn, and no other line of the flow. The run starts at the title level; with
# -DLEVEL=<name.lvl> it starts as a level's check does instead, by a copy of the disc whose
# command file loads that level. PADS are pad scripts of the disc's automation folder (joined
# with "@@"), played one after the other. With -DSAVE_FLASH and -DFLASH (make_save_flash's
# arguments after the folder, joined with "@@") the run starts on the flash memory the tool
# makes, else on an empty one. -DFRONT_END_FLOW narrows the pattern the lines read start with.
#   cmake -DGAME=<game> -DDISC=<disc> -DOUTPUT=<folder> -DPADS=<pad@@pad...> -DFRAMES=<n>
#         -DLINES=<line@@line...> [-DLEVEL=<name.lvl>] [-DSAVE_FLASH=<make_save_flash> -DFLASH=<arguments>]
#         [-DFRONT_END_FLOW=<regex>] -P CheckFrontEnd.cmake
include(${CMAKE_CURRENT_LIST_DIR}/FrontEndRun.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LevelDisc.cmake)
string(REPLACE "@@" ";" LINES "${LINES}")
string(REPLACE "@@" ";" FLASH "${FLASH}")
string(REPLACE "@@" ";" PADS "${PADS}")
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/nand)
if(SAVE_FLASH)
  execute_process(COMMAND ${SAVE_FLASH} ${OUTPUT}/nand ${FLASH} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_save_flash ended with status ${status}")
  endif()
endif()
if(LEVEL)
  game_level_disc(DISC ${OUTPUT} ${LEVEL})
  set(front_end_start "")
endif()
list(GET PADS -1 name)
get_filename_component(name ${name} NAME_WE)
list(TRANSFORM PADS PREPEND ${DISC}/automation/)
string(JOIN "," pad ${PADS})
play_front_end("${name}" ${OUTPUT}/nand ${pad} ${FRAMES} ${LINES})
