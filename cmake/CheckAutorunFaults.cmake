# Runs the game on the sample disc with command files at fault: each run fails (status 3)
# naming the command file and the fault's line on its error stream. A file that does not
# check out plays nothing; a command refused in play ends the run there.
#   cmake -DGAME=<game> -DDISC=<disc> -DSCRATCH=<folder> -P CheckAutorunFaults.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ExpectCheckOutcome.cmake)

# Each case: a label, the command file (\n for line ends), what the error stream must say.
set(cases
  "empty|\\n|No command in the file, only blank lines and comments. \\(in autorun.txt\\)"
  "unknown command|frobnicate(x=1)\\nloadLevel(levelname=\"sample.lvl\")\\nexitGame()\\n|Unknown command 'frobnicate'. \\(in autorun.txt, line 1\\)"
  "unterminated string|// first\\nloadLevel(levelname=\"sample.lvl)\\nexitGame()\\n|Syntax error. \\(in autorun.txt, line 2\\)"
  "no level named|loadLevel(levelname=\"\")\\nexitGame()\\n|No level named.* \\(in autorun.txt, line 1\\)"
  "wait of nan|wait(time=1)\\nwait(time=nan)\\nexitGame()\\n|Invalid value parameter \\(nan\\).* \\(in autorun.txt, line 2\\)"
  "wait below 0|wait(time=-5)\\nexitGame()\\n|Invalid value parameter \\(-5\\).* \\(in autorun.txt, line 1\\)")

file(REMOVE_RECURSE ${SCRATCH})
# A copy of the disc (the disc reads no linked folders); the command file is each case's own.
file(COPY ${DISC}/ DESTINATION ${SCRATCH}/disc)
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 label)
  list(GET parts 1 text)
  list(GET parts 2 said)
  string(REPLACE "\\n" "\n" text "${text}")
  if(text STREQUAL "\n")
    set(text "")
  endif()
  file(WRITE ${SCRATCH}/disc/autorun.txt "${text}")
  file(REMOVE_RECURSE ${SCRATCH}/output)
  file(MAKE_DIRECTORY ${SCRATCH}/output)
  execute_process(COMMAND ${GAME} --disc=${SCRATCH}/disc --output=${SCRATCH}/output --nand=${SCRATCH}/output/nand
                          --frames=600 --clock=manual
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 3)
    message(FATAL_ERROR "The command file '${label}' ended the run with status ${status}, not 3:\n${out}\n${err}")
  endif()
  expect_check_outcome("The command file '${label}'" 1 "${err}" "The command file fails: ${said}")
  if(out MATCHES "Loaded level sample.lvl")
    message(FATAL_ERROR "The command file '${label}' played the sample level:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
