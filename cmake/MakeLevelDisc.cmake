# Makes the copy of the disc that the level checks play, for a level played by hand the same
# way (scripts/play-level.sh).
#   cmake -DDISC=<disc> -DOUTPUT=<folder> -DLEVEL=<name.lvl> -P MakeLevelDisc.cmake
include(${CMAKE_CURRENT_LIST_DIR}/LevelDisc.cmake)
file(REMOVE_RECURSE ${OUTPUT}/disc)
game_level_disc(DISC ${OUTPUT} ${LEVEL})
