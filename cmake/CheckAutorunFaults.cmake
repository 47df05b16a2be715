# Runs the game on the sample disc with command files at fault: each run fails (status 3)
# naming the command file and the fault's line on its error stream. A file that does not
# check out plays nothing; a command refused in play ends the run there, so the sample level
# each such file loads after it never loads.
#   cmake -DGAME=<game> -DDISC=<disc> -DSCRATCH=<folder> -P CheckAutorunFaults.cmake
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/ExpectRunFailed.cmake)

# Each row: a label, the command file (\n for line ends), what the error stream must say
# after the failure's heading.
set(then_sample "loadLevel(levelname=\"sample.lvl\")\\nexitGame()\\n")
set(rows
  "empty||No command in the file, only blank lines and comments. \\(in autorun.txt\\)"
  "unknown command|frobnicate(x=1)\\n${then_sample}|Unknown command 'frobnicate'. \\(in autorun.txt, line 1\\)"
  "unterminated string|// first\\nloadLevel(levelname=\"sample.lvl)\\nexitGame()\\n|Syntax error. \\(in autorun.txt, line 2\\)"
  "no level named|loadLevel(levelname=\"\")\\n${then_sample}|No level named.* \\(in autorun.txt, line 1\\)"
  "wait of nan|wait(time=1)\\nwait(time=nan)\\n${then_sample}|Invalid value parameter \\(nan\\).* \\(in autorun.txt, line 2\\)"
  "wait below 0|wait(time=-5)\\n${then_sample}|Invalid value parameter \\(-5\\).* \\(in autorun.txt, line 1\\)")

file(REMOVE_RECURSE ${SCRATCH})
# A copy of the disc (the disc reads no linked folders); the command file is each row's own.
file(COPY ${DISC}/ DESTINATION ${SCRATCH}/disc)
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 label)
  list(GET fields 1 text)
  list(GET fields 2 said)
  string(REPLACE "\\n" "\n" text "${text}")
  file(WRITE ${SCRATCH}/disc/autorun.txt "${text}")
  file(REMOVE_RECURSE ${SCRATCH}/output)
  file(MAKE_DIRECTORY ${SCRATCH}/output)
  execute_process(COMMAND ${GAME} --disc=${SCRATCH}/disc --output=${SCRATCH}/output --nand=${SCRATCH}/output/nand
                          --frames=600 --clock=manual
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_run_failed("The command file '${label}'" "${status}" "${out}" "${err}" "The command file fails: ${said}")
  if(out MATCHES "Loaded level sample.lvl")
    message(FATAL_ERROR "The command file '${label}' played the sample level:\n${out}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
