# Runs the game on the sample disc, driven by the disc's "autorun.txt", with a fresh output
# folder, and checks what the run wrote there.
# With -DSEEN_CLEAN=ON the run must also draw nothing a player could not see.
#   cmake -DGAME=<game> -DDISC=<disc> -DOUTPUT=<folder> [-DSEEN_CLEAN=ON] -P CheckAutorun.cmake
# One run in the output folder, which must end with status 0; sets out and err.
macro(run_autorun label)
  execute_process(COMMAND ${GAME} --disc=${DISC} --output=${OUTPUT} --nand=${OUTPUT}/nand --frames=2000 --clock=manual ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the ${label} ended with status ${status}\n${out}\n${err}")
  endif()
endmacro()

include(${CMAKE_CURRENT_LIST_DIR}/PlayLevel.cmake)
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
# The whole run, title and level, without a warning.
run_autorun("game" --warnings)
expect_no_warning("${err}" "the command file's run")
file(WRITE ${OUTPUT}/played.txt "${out}")
if(SEEN_CLEAN)
  expect_seen_clean("${out}" "the command file's run")
endif()
# The title level first, under its menus; then the level the command file names.
if(NOT out MATCHES "Loaded level FrontEnd.lvl:.*Loaded level sample.lvl:")
  message(FATAL_ERROR "the run did not load the title level, then the sample level\n${out}")
endif()
# Twenty-nine seconds on the title level, the frame that loads the level, the frame that
# reads the next wait, then thirty seconds: about 1760 frames. A frame lasts two video
# retraces (59.94 a second), and the loads take the clock a few frames' time; on the manual
# clock the count is the same on every run (game_same_run checks that), but what the levels
# load moves it by a frame or two.
if(NOT out MATCHES "Presented 17(5[2-9]|6[0-9]|7[0-2]) frames")
  message(FATAL_ERROR "the run did not end after the command file's wait\n${out}")
endif()
# The level's script switches its fan on: the closing report has it turning.
if(NOT out MATCHES "Actor Fan CSpinner pos \\([^)]*\\) state running at 30 rpm, [1-9][0-9]*\\.[0-9] turns")
  message(FATAL_ERROR "the sample level's fan did not turn\n${out}")
endif()
file(READ ${OUTPUT}/autorun.log log)
set(expected
  "Autorun log opened "
  "Source code revision: "
  "autorun.txt\\(3\\) : Processing command 'wait'"
  "autorun.txt\\(4\\) : Processing command 'loadLevel'"
  "\tLoading level->sample.lvl"
  "autorun.txt\\(5\\) : Processing command 'wait'"
  "autorun.txt\\(6\\) : Processing command 'dumpMemoryReport'"
  "autorun.txt\\(7\\) : Processing command 'exitGame'"
  "Autorun log closed ")
include(${CMAKE_CURRENT_LIST_DIR}/ExpectInOrder.cmake)
expect_in_order("${log}" "autorun.log" ${expected})
if(log MATCHES "Failed|error|Syntax|Unexpected")
  message(FATAL_ERROR "autorun.log reports a failure:\n${log}")
endif()
# The memory report the command file asks for names the vector-UI kit's arenas.
file(READ ${OUTPUT}/automation/mem_sample.txt memory)
if(NOT memory MATCHES "Total for Scaleform system +[0-9]+\\.[0-9][0-9]KB")
  message(FATAL_ERROR "the memory report lacks the vector-UI kit's total:\n${memory}")
endif()
file(READ ${OUTPUT}/auto_recovery.log recovery)
if(NOT recovery STREQUAL "")
  message(FATAL_ERROR "a run that ended normally left the recovery file: '${recovery}'")
endif()
# A run cut off inside its fourth line (the level load) leaves the recovery file naming
# the lines begun: the next run in the same output folder resumes after them, and says why.
file(WRITE ${OUTPUT}/auto_recovery.log "Please do not delete this file\n4")
file(REMOVE ${OUTPUT}/autorun.log)
run_autorun("resumed run" --warnings)
if(NOT err MATCHES "autorun.txt resumes at line 5 after an interrupted run, as auto_recovery.log in the output folder says")
  message(FATAL_ERROR "the resumed run did not say why on the warning channel\n${err}")
endif()
file(READ ${OUTPUT}/autorun.log log)
if(NOT log MATCHES "autorun.txt\\(5\\) : Resuming after an interrupted run, as auto_recovery.log in the output folder says")
  message(FATAL_ERROR "the automation log does not say why the run resumed:\n${log}")
endif()
if(log MATCHES "Processing command 'loadLevel'")
  message(FATAL_ERROR "the resumed run ran the lines already begun:\n${log}")
endif()
