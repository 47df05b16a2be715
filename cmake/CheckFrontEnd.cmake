# A way through the game's flow played from the title by a pad script on the manual clock,
# read line for line (cmake/FrontEndRun.cmake): each of LINES (regular expressions of whole
# lines, joined with "@@") in turn, and no other line of the flow. With -DSAVE_FLASH and
# -DFLASH (make_save_flash's arguments after the folder, joined with "@@") the run starts on
# the flash memory the tool makes, else on an empty one.
#   cmake -DGAME=<game> -DDISC=<disc> -DOUTPUT=<folder> -DPAD=<pad script> -DFRAMES=<n>
#         -DLINES=<line@@line...> [-DSAVE_FLASH=<make_save_flash> -DFLASH=<arguments>] -P CheckFrontEnd.cmake
include(${CMAKE_CURRENT_LIST_DIR}/FrontEndRun.cmake)
string(REPLACE "@@" ";" LINES "${LINES}")
string(REPLACE "@@" ";" FLASH "${FLASH}")
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/nand)
if(SAVE_FLASH)
  execute_process(COMMAND ${SAVE_FLASH} ${OUTPUT}/nand ${FLASH} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_save_flash ended with status ${status}")
  endif()
endif()
get_filename_component(name ${PAD} NAME_WE)
play_front_end("${name}" ${OUTPUT}/nand ${PAD} ${FRAMES} ${LINES})
