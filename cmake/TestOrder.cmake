# The order ctest starts the tests in, and the record of the level checks.
#
# ctest -j starts the costliest tests first when it has no record of earlier runs' times (a
# fresh build folder, as CI's), and otherwise in the order they were added: a long test
# added late then runs alone at the end while the other cores idle. Every test that takes
# more than a few seconds gets a cost here, about the seconds it takes on one core of the
# test build; once a build folder has run its tests, ctest orders by the times it recorded.

# game_test_cost(<test> <seconds>)
function(game_test_cost test seconds)
  set_tests_properties(${test} PROPERTIES COST ${seconds})
endfunction()

# A level played by the game on the manual clock takes about this many frames a second of one
# core in the test build, start-up and load included (the arena's 9,420 frames about 13 s, a
# random-play run's 3,000 about 6).
set(GAME_TEST_FRAMES_PER_SECOND 600)

# game_test_frames_cost(<test> <frames>): the cost of a test that plays that many frames.
function(game_test_frames_cost test frames)
  math(EXPR seconds "${frames} / ${GAME_TEST_FRAMES_PER_SECOND} + 1")
  game_test_cost(${test} ${seconds})
endfunction()

# game_level_check(<test> [PLAIN] [LOADS_CLEAN] [SEEN_CLEAN] LEVEL <name.lvl> PAD <pad script>
# FRAMES <n>): the test plays the level by the disc's pad script (automation/<pad>) for that
# many frames, as scripts/play-level.sh plays it by hand: through a command file that loads it,
# or with PLAIN as the plain run of the level (--autorun=0 --level); LOADS_CLEAN and SEEN_CLEAN
# as the test is given them (-DLOADS_CLEAN=ON, -DSEEN_CLEAN=ON). Sets its cost and its time
# limit, and writes it as a line "<level> <pad> <frames> <test> <plain|command-file> <verdict>"
# to level-checks.txt in the build folder, the verdict "loads-clean,seen-clean" with both, "-"
# with neither. The README's check reads it: a play-level.sh command of the README must play
# what a check plays, and a check whose verdict is play-level.sh's, which has both.
file(WRITE ${CMAKE_BINARY_DIR}/level-checks.txt "")
function(game_level_check test)
  cmake_parse_arguments(PARSE_ARGV 1 check "PLAIN;LOADS_CLEAN;SEEN_CLEAN" "LEVEL;PAD;FRAMES" "")
  game_test_frames_cost(${test} ${check_FRAMES})
  set_tests_properties(${test} PROPERTIES TIMEOUT 600)
  set(way command-file)
  if(check_PLAIN)
    set(way plain)
  endif()
  set(verdict)
  if(check_LOADS_CLEAN)
    list(APPEND verdict loads-clean)
  endif()
  if(check_SEEN_CLEAN)
    list(APPEND verdict seen-clean)
  endif()
  if(NOT verdict)
    set(verdict -)
  endif()
  string(JOIN "," verdict ${verdict})
  file(APPEND ${CMAKE_BINARY_DIR}/level-checks.txt "${check_LEVEL} ${check_PAD} ${check_FRAMES} ${test} ${way} ${verdict}\n")
endfunction()
