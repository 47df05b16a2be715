# A boss level of the disc played by its pad script on the manual clock: the boss must go
# through its phases in order (the "Boss ..." lines the game prints as each boss changes
# phase, or each step of a fight), end as the closing report says it must, and the hero
# must end alive. The run prints its warnings: a level that does not get ready fails it, and
# with -DLOADS_CLEAN=ON so does one that gets ready with warnings (a file its actors or the
# hero's set for the level cannot open): its fight would run without what the warning names.
# With -DSAVE_FLASH=<make_save_flash> -DFLASH=<its arguments after the folder> the run starts
# on the flash memory the tool makes, and -DPAD_BEFORE=<line@@line...> plays those pad lines
# before the pad script's (the player answering what the start shows him); with
# -DFLASH_REWRITTEN=ON the save file must end larger than the tool left it (written again
# whole). -DHERO=<regex> names the closing line that shows the level's hero alive where he is
# no fighter of the disc's (a camera, say); by default the fighter's line, with health left.
#   cmake -DGAME=<game> -DDISC=<disc> -DOUTPUT=<folder> -DLEVEL=<name.lvl> -DPAD=<pad script>
#         -DFRAMES=<n> -DSTEPS=<regex;regex;...> -DCLOSING=<regex;...> [-DLOADS_CLEAN=ON]
#         [-DSAVE_FLASH=<tool> -DFLASH=<arguments> [-DFLASH_REWRITTEN=ON]] [-DPAD_BEFORE=<lines>]
#         -P CheckBossLevel.cmake
# STEPS must match in that order; each of CLOSING must match somewhere. Both are lists
# joined with "@@" (a plain ";" would split the test's command line).
string(REPLACE "@@" ";" STEPS "${STEPS}")
string(REPLACE "@@" ";" CLOSING "${CLOSING}")
string(REPLACE "@@" ";" FLASH "${FLASH}")
string(REPLACE "@@" "\n" PAD_BEFORE "${PAD_BEFORE}")
include(${CMAKE_CURRENT_LIST_DIR}/LevelDisc.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ExpectInOrder.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PlayLevel.cmake)
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/nand)
game_level_disc(DISC ${OUTPUT} ${LEVEL})
if(SAVE_FLASH)
  execute_process(COMMAND ${SAVE_FLASH} ${OUTPUT}/nand ${FLASH} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_save_flash ended with status ${status}")
  endif()
  file(GLOB_RECURSE saves ${OUTPUT}/nand/*.SAV)
  file(SIZE "${saves}" saveBytesBefore)
endif()
if(PAD_BEFORE)
  file(READ ${PAD} padLines)
  file(WRITE ${OUTPUT}/play.pad "${PAD_BEFORE}\n${padLines}")
  set(PAD ${OUTPUT}/play.pad)
endif()
play_level(${LEVEL} ${GAME} --disc=${DISC} --output=${OUTPUT} --nand=${OUTPUT}/nand --clock=manual
           --frames=${FRAMES} --padscript=${PAD} --warnings)
expect_in_order("${out}" "${LEVEL}, its steps (play it again: ${replay})" ${STEPS})
# Each closing line, and the hero out of the fight alive.
if(NOT HERO)
  set(HERO "Character Hero CHarvik pos \\([^)]*\\) health [1-9][0-9]*/[0-9]+ state ")
endif()
expect_each("${out}" "${LEVEL}, its closing report (play it again: ${replay})" ${CLOSING} "${HERO}")
if(FLASH_REWRITTEN)
  file(SIZE "${saves}" saveBytesAfter)
  if(NOT saveBytesAfter GREATER saveBytesBefore)
    message(FATAL_ERROR "${LEVEL}: the save file was not written again (${saveBytesBefore} bytes before the run, ${saveBytesAfter} after)\nplay it again: ${replay}")
  endif()
endif()
