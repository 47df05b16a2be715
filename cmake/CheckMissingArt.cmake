# A level's check fails when the disc lacks a material or a texture the level asks for: the
# glass yard's check (cmake/CheckBossLevel.cmake, as game_boss_glass_yard runs it), played on
# copies of the disc that each lack one file its characters' shadows draw with, fails on the
# warning that names the file. The art is asked for as the level loads, so a few frames of
# play are enough (the check fails on the warning before it reads the steps).
#   cmake -DGAME=<game> -DDISC=<disc> -DOUTPUT=<folder> -P CheckMissingArt.cmake
file(REMOVE_RECURSE ${OUTPUT})
# Each case: the file taken off the disc|the failure expected.
set(cases
    "materials/fx/CircleShadow.mtb|warned: \\[MATERIAL\\] Material\\.cpp\\([0-9]+\\): MATERIAL: \\*ERROR\\* 'fx\\\\CircleShadow' was NOT FOUND!"
    "art/textures/circle_shadow.tex|warned: \\[TEXTURE\\] TextureFile\\.cpp\\([0-9]+\\): TEXTURE: \\*ERROR\\* 'textures/circle_shadow\\.tga' was NOT FOUND!")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 missing)
  list(GET case 1 failure)
  math(EXPR index "${index} + 1")
  set(folder ${OUTPUT}/${index})
  file(COPY ${DISC}/ DESTINATION ${folder}/source)
  if(NOT EXISTS ${folder}/source/${missing})
    message(FATAL_ERROR "the disc has no ${missing} to take off")
  endif()
  file(REMOVE ${folder}/source/${missing})
  execute_process(COMMAND ${CMAKE_COMMAND} -DGAME=${GAME} -DDISC=${folder}/source -DOUTPUT=${folder}/play
                          -DLEVEL=GlassYard.lvl -DPAD=${folder}/source/automation/glass_yard.pad -DFRAMES=5
                          "-DSTEPS=Message: The window shatters" -DLOADS_CLEAN=ON -DSEEN_CLEAN=ON
                          -P ${CMAKE_CURRENT_LIST_DIR}/CheckBossLevel.cmake
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps the failure's lines.
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(status EQUAL 0 OR NOT err MATCHES "${failure}")
    message(FATAL_ERROR "the glass yard's check without ${missing} did not fail on the warning naming it "
                        "(status ${status}):\n${err}")
  endif()
  file(REMOVE_RECURSE ${folder})
endforeach()
