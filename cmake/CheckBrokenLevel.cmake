# A level whose models are damaged on the disc cannot get ready: the run says why, goes
# back to the title and plays on to its frame limit. Nothing of the half-made level is
# drawn (its sky would be, with textures already released), in the plain run and when the
# command file asks for the level.
#   cmake -DGAME=<game> -DDISC=<disc> -DOUTPUT=<folder> -P CheckBrokenLevel.cmake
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
file(WRITE ${disc}/autorun.txt "loadLevel(levelname=\"sample.lvl\")\nwait(time=100.0)\nexitGame()\n")
set(run ${GAME} --disc=${disc} --output=${OUTPUT} --nand=${OUTPUT}/nand --clock=manual --frames=90)
# The plain run first, then the command file's.
foreach(options --autorun=0 --autorun=1)
  execute_process(COMMAND ${run} ${options} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "Presented 90 frames")
    message(FATAL_ERROR "the run with ${options} ended with status ${status} before its frames\n${out}\n${err}")
  endif()
  if(options STREQUAL "--autorun=0" AND NOT out MATCHES "Unable to get ready for level 'sample.lvl'.*CModel - ")
    message(FATAL_ERROR "the plain run did not say why the level could not get ready\n${out}")
  endif()
endforeach()
file(READ ${OUTPUT}/autorun.log log)
if(NOT log MATCHES "Failed to prepare level sample.lvl\n\tActor '[A-Za-z]+': CModel - ")
  message(FATAL_ERROR "the command file's run did not log why the level could not get ready\n${log}")
endif()
