# A level the run was asked for that cannot load or get ready: the game says why (on its
# output, or in autorun.log under the command file), goes back to the title and plays on to
# its frame limit, as it would for a player; nothing of the half-made level is drawn (its
# sky would be, with textures already released). The run then ends with status 3, the
# reason on stderr, however the level was asked for: the plain run's level, or the command
# file's loadLevel. The levels: the sample level with damaged models, and one the disc
# does not hold.
#   cmake -DGAME=<game> -DDISC=<disc> -DOUTPUT=<folder> -P CheckBrokenLevel.cmake
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/ExpectRunFailed.cmake)
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/nand)
file(COPY ${DISC}/ DESTINATION ${OUTPUT}/disc)
set(disc ${OUTPUT}/disc)
# An empty barrel and a crate whose header is zeros.
file(WRITE ${disc}/models/barrel.smb "")
execute_process(COMMAND head -c 64 /dev/zero OUTPUT_FILE ${disc}/models/crate.smb RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write the zeroed crate")
endif()
set(run ${GAME} --disc=${disc} --output=${OUTPUT} --nand=${OUTPUT}/nand --clock=manual --frames=90)
set(damaged "Unable to get ready for level 'sample.lvl'\n\nActor '[A-Za-z]+': CModel - ")
# Each row: the level the command file loads (- for the plain run of the sample level), what
# stderr must say after the failure's heading, and what autorun.log must hold.
set(rows
    "-|${damaged}|"
    "sample.lvl|${damaged}|Failed to prepare level sample.lvl\n\tActor '[A-Za-z]+': CModel - "
    "NoSuch.lvl|Can't load level NoSuch.lvl.\nCan't open world.NoSuch.lvl\n|Failed to load level NoSuch.lvl\n\tCan't open world.NoSuch.lvl\n")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 level)
  list(GET fields 1 said)
  list(GET fields 2 logged)
  file(REMOVE ${OUTPUT}/autorun.log)
  if(level STREQUAL "-")
    set(options --autorun=0)
  else()
    set(options --autorun=1)
    file(WRITE ${disc}/autorun.txt "loadLevel(levelname=\"${level}\")\nwait(time=100.0)\nexitGame()\n")
  endif()
  execute_process(COMMAND ${run} ${options} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT out MATCHES "Presented 90 frames")
    message(FATAL_ERROR "the run with ${options} (${level}) did not play on to its frames\n${out}\n${err}")
  endif()
  expect_run_failed("the run with ${options} (${level})" "${status}" "${out}" "${err}" "${said}")
  if(level STREQUAL "-" AND NOT out MATCHES "${damaged}")
    message(FATAL_ERROR "the plain run did not say why the level could not get ready\n${out}")
  endif()
  if(NOT logged STREQUAL "")
    file(READ ${OUTPUT}/autorun.log log)
    if(NOT log MATCHES "\\*\\*ERROR\\*\\* ${logged}")
      message(FATAL_ERROR "the command file's run did not log why ${level} could not load\n${log}")
    endif()
  endif()
endforeach()
