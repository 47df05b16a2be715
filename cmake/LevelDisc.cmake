# A copy of the disc whose command file loads one level at once (the disc is one folder and
# the command file sits at its root), for the runs that play a level of the disc directly.
#   game_level_disc(<disc variable> <output folder> <level file>)
# sets the disc variable to the copy.
function(game_level_disc disc_var output level)
  file(COPY ${${disc_var}}/ DESTINATION ${output}/disc)
  # The wait outlasts the frame limit, which ends the run. cmake/CheckLevelsDoc.sh writes the
  # same command file for the levels of docs/levels.md, which share one copy of the disc.
  file(WRITE ${output}/disc/autorun.txt "loadLevel(levelname=\"${level}\")\nwait(time=100000.0)\nexitGame()\n")
  set(${disc_var} ${output}/disc PARENT_SCOPE)
endfunction()
