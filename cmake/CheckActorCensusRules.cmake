# The census's rules (CheckActorCensus.cmake) on closing reports made up for them, each case a
# few runs and a list of classes idle by design: a class idle in every run and not on the list
# fails the census, named; one that did its job in any run passes, as does one idle and on the
# list; a listed class that did its job, a listed class no run can create and a run that left no
# report fail it too. A class only one run's program can create counts through that run alone.
# A gun whose shots struck only walls did not do its job: a hit is on an actor, and the game's
# report counts none for a strike on the world. Nor does a strike that changed nothing count
# (a blow that only touched a barrier, bars or an invulnerable crate; the crash of a falling
# object burst where it stood that reached only its own pieces), nor a spawner's actor made and
# parked at its set-up: the reports below are what the game writes of such runs, and each fails
# the census.
#   cmake -DSCRATCH=<folder> -P CheckActorCensusRules.cmake
cmake_policy(SET CMP0007 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/ExpectCheckOutcome.cmake)
file(REMOVE_RECURSE ${SCRATCH})
# Closing reports: game (the game), extra (a test program that also creates CBoat), shotless
# (the game again, its shot idle), walls (the game again, the gun firing nine shots that all
# struck walls).
set(game_report "Character Hero CHarvik pos (0.00, 0.00, 0.00) health 10/10 state S_IDLE\n"
                "Class CMP40 created 1 acted 1 job hit\nClass CMP40Shot created 9 acted 2 job hit\n"
                "Class CProp created 4 acted 0 job blew or triggered\n")
set(shotless_report "Class CMP40 created 1 acted 1 job hit\nClass CMP40Shot created 3 acted 0 job hit\n"
                    "Class CProp created 1 acted 0 job blew or triggered\n")
set(extra_report "Class CMP40 created 0 acted 0 job hit\nClass CMP40Shot created 0 acted 0 job hit\n"
                 "Class CProp created 0 acted 0 job blew or triggered\nClass CBoat created 1 acted 1 job moved\n")
set(idle_boat_report "Class CMP40 created 1 acted 1 job hit\nClass CMP40Shot created 1 acted 1 job hit\n"
                     "Class CProp created 0 acted 0 job blew or triggered\nClass CBoat created 1 acted 0 job moved\n")
set(walls_report "Acted Gun CMP40 fired 9\nActed MP40Shot0 CMP40Shot moved 4\n"
                 "Class CMP40 created 1 acted 0 job hit\nClass CMP40Shot created 9 acted 0 job hit\n"
                 "Class CProp created 1 acted 0 job blew or triggered\n")
set(touched_report "Acted MeleeHarvik0 CMeleeHarvik moved 412\n"
                   "Class CMeleeHarvik created 1 acted 0 job hit\nClass CProp created 1 acted 0 job blew or triggered\n")
set(pieces_report "Acted StruckCrate CFallingPhysicsObject blew 1\n"
                  "Class CFallingPhysicsObject created 1 acted 0 job moved or hit\n"
                  "Class CProp created 1 acted 0 job blew or triggered\n")
set(parked_report "Class CSpawner created 1 acted 0 job blew or spawned or triggered or showed or sounded or blocked or held\n"
                  "Class CProp created 1 acted 0 job blew or triggered\n")
foreach(run game shotless extra idle_boat walls touched pieces parked)
  file(WRITE ${SCRATCH}/${run}/played.txt ${${run}_report})
endforeach()
file(MAKE_DIRECTORY ${SCRATCH}/unplayed)
set(prop_list "# why each is idle\nCProp  a static model, drawn\n")
file(WRITE ${SCRATCH}/prop.txt "${prop_list}")
file(WRITE ${SCRATCH}/none.txt "# none\n")
file(WRITE ${SCRATCH}/shot.txt "${prop_list}CMP40Shot  listed though it strikes\n")
file(WRITE ${SCRATCH}/ghost.txt "${prop_list}CGhost  no program makes it\n")
file(WRITE ${SCRATCH}/bare.txt "CProp\n")
# Each case: its name|the runs|the list|the failure expected (empty to pass).
set(cases
    "every class did its job or is listed|game@@shotless@@extra|prop.txt|"
    "the shot idle in one run struck in another|shotless@@game|prop.txt|"
    "a class idle everywhere and not listed|game|none.txt|CProp is idle \\(created 4, none did its job: blew or triggered\\)"
    "the shot idle in every run|shotless|prop.txt|CMP40Shot is idle \\(created 3"
    "a listed class that did its job|game|shot.txt|CMP40Shot did its job \\(2 of 9 actors\\), yet the list"
    "a listed class no program creates|game|ghost.txt|CGhost is on the list of classes idle by design, but no run"
    "a list entry without its reason|game|bare.txt|\"CProp\" names no class and why it is idle"
    "the test program's class idle in its only run|game@@idle_boat|prop.txt|CBoat is idle \\(created 1"
    "a run that left no report|game@@unplayed|prop.txt|unplayed holds no closing report"
    "a gun whose shots struck only walls|walls|prop.txt|CMP40 is idle \\(created 1, none did its job: hit\\)"
    "a melee weapon that only touched invulnerable actors|touched|prop.txt|CMeleeHarvik is idle \\(created 1, none did its job: hit\\)"
    "a falling object burst where it stood whose crash hurt only its own pieces|pieces|prop.txt|CFallingPhysicsObject is idle \\(created 1"
    "a spawner that spawned only at its set-up|parked|prop.txt|CSpawner is idle \\(created 1")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 runs)
  list(GET case 2 list)
  list(LENGTH case fields)
  set(failure "")
  if(fields GREATER 3)
    list(GET case 3 failure)
  endif()
  string(REPLACE "@@" ";" runs "${runs}")
  list(TRANSFORM runs PREPEND ${SCRATCH}/)
  string(JOIN "@@" runs ${runs})
  execute_process(COMMAND ${CMAKE_COMMAND} -DRUNS=${runs} -DIDLE=${SCRATCH}/${list}
                  -P ${CMAKE_CURRENT_LIST_DIR}/CheckActorCensus.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_check_outcome("the census of '${name}'" "${status}" "${err}" "${failure}")
endforeach()
