# The arena played by the hero's pad script (the disc's automation/arena.pad) on the manual
# clock, from the level loaded at once: the level script says each wave cleared in turn, the
# turrets silenced and the prisoner freed; every enemy ends beaten and gone (health 0, state
# S_DONE, recycled by its spawner; the robot rests where it fell), the gunmen's shots strike
# (the rifle's and the sub-machine gun's the hero's body),
# the rocket and heat-seeking turrets strike the hero, the sonic cannon breaks the target set up
# before him, the prisoner is done, the hero comes out alive, and last he mans the mountable gun
# and fires it into the target set up down the arena. On the manual clock the run is a function of its inputs, so the ending is exact; only the
# positions are left open, since compilers round floating point differently.
# The run's shared verdict (cmake/PlayLevel.cmake) takes LOADS_CLEAN and SEEN_CLEAN.
#   cmake -DGAME=<game> -DDISC=<disc> -DOUTPUT=<folder> -DFRAMES=<n> [-DLOADS_CLEAN=ON] [-DSEEN_CLEAN=ON]
#         -P CheckArena.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ExpectInOrder.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PlayLevel.cmake)
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT}/nand)
play_level("the arena" ${GAME} --disc=${DISC} --output=${OUTPUT} --nand=${OUTPUT}/nand --clock=manual
           --frames=${FRAMES} --autorun=0 --level=Level2.lvl --padscript=${DISC}/automation/arena.pad)
expect_in_order("${out}" "the arena's waves (play it again: ${replay})"
                "Message: Wave 1: the soldiers" "Message: Wave 1 cleared" "Message: Wave 2 cleared"
                "Message: Wave 3 cleared" "Message: Wave 4 cleared" "Message: Wave 5 cleared"
                "Message: Wave 6 cleared" "Message: Wave 7 cleared" "Message: Turrets silenced"
                "Message: Prisoner freed: the arena is won" "Message: The sonic cannon is yours"
                "Message: Wave 8: the brute returns" "Boss Berserker0 CBerserker phase shield caught"
                "Boss Berserker0 CBerserker phase shield thrown" "Message: Wave 8 cleared"
                "Message: Wave 9: the baton and the blade return" "Message: Wave 9 cleared"
                "Message: Wave 10: the baton and the blade once more" "Message: Wave 10 cleared"
                "Message: Wave 11: the officers rally the soldiers" "Message: Wave 11 cleared"
                "Message: Wave 12: the brute charges" "Boss Berserker0 CBerserker phase down"
                "Boss Berserker0 CBerserker phase charging" "Message: Wave 12 cleared"
                "Message: Wave 13: the brute charges through its own" "Boss Berserker0 CBerserker phase down"
                "Boss Berserker0 CBerserker phase charging" "Message: Wave 13 cleared"
                "Message: Wave 14: the baton strikes" "Message: Wave 14 cleared"
                "Message: Wave 15: the armoured fists" "Message: Wave 15 cleared")
# Each end is said once: the ninth to fifteenth waves' ends are watched for only once each wave
# is called (the second and first waves' falls must not say them, nor a later wave's
# an earlier one's), and the first, fifth and seventh waves' answers go through latches, so that
# their later falls call nothing again.
foreach(wave 1 5 7 9 10 11 12 13 14 15)
  string(REGEX MATCHALL "Message: Wave ${wave} cleared" said "${out}")
  list(LENGTH said said)
  if(NOT said EQUAL 1)
    message(FATAL_ERROR "the arena's wave ${wave} said cleared ${said} times, not once (play it again: ${replay})")
  endif()
endforeach()
# Each enemy by the name its spawner gave it, with its class and full health, beaten and
# recycled. The seventh wave's two soldiers are the third wave's commanders again, out of the
# spawners' recycler, the eighth, twelfth and thirteenth waves are the brute again, the ninth,
# tenth and fourteenth the baton grunt and the assassin again, the eleventh the first wave's
# soldiers and the commanders once more, the thirteenth those soldiers a third time and the
# fifteenth the armoured enemy again, so their lines tell how the last of their lives ended.
set(position "\\([-0-9., ]+\\)")
set(closing)
foreach(enemy
    "DirerEreduze0 CDirerEreduze 60" "StrongGrunt0 CStrongGrunt 80"
    "BatonGrunt0 CBatonGrunt 60" "SkorvaAssassin0 CSkorvaAssassin 50"
    "AdvancedGrunt0 CAdvancedGrunt 50" "AdvancedGrunt1 CAdvancedGrunt 50"
    "Commander0 CCommander 50" "Commander1 CCommander 50"
    "Berserker0 CBerserker 80" "TrumboltZododi0 CTrumboltZododi 30")
  string(REPLACE " " ";" enemy "${enemy}")
  list(GET enemy 0 name)
  list(GET enemy 1 class)
  list(GET enemy 2 health)
  # (The brute, fought as a boss in a level of its own, also names the step its fight ended in.)
  list(APPEND closing "(^|\n)Character ${name} ${class} pos ${position} health 0/${health} state S_DONE( phase dead)? \\(recycled\\)\n")
endforeach()
# The robot's finisher leaves it where it fell, resting in its cinema state; the freed
# prisoner walked out by the exit and is done; the hero comes out of the fight alive, the sonic
# cannon he was handed let go when the brute came back for him.
list(APPEND closing "(^|\n)Character VexlerBot0 CVexlerBot pos ${position} health 0/30 state S_CINEMA\n"
                    "(^|\n)Character Prisoner CPOW pos ${position} health 1000/1000 state S_DONE\n"
                    "(^|\n)Character Hero CHarvik pos ${position} health [1-9][0-9]*/1000 state S_IDLE\n")
# The sixth blow in a row of a combo of the hero's lands on the brute, which drops focus for
# him, and he collects it.
list(APPEND closing "(^|\n)Actor PickupFocus0 CPickupFocus pos ${position} state collected \\(recycled\\)\n")
# Each turret of the gauntlet attacked the hero at least once before the script silenced it.
foreach(turret Machine Mortar Laser Rocket HeatSeeking)
  list(APPEND closing "(^|\n)Actor ${turret}Turret C${turret}Turret pos ${position} state S_DIE attacks [1-9][0-9]*\n")
endforeach()
# The rocket turret, set down the north wall the hero runs along, and the heat-seeker's homing
# rocket struck him in the gauntlet; the sonic cannon he was handed struck the target set up
# before him, and the mountable gun the one down the arena in its line of fire. A strike is on
# an actor: these are the lines the census of the level checks' runs counts for these classes.
foreach(class CRocketTurret CRocketTurretShot CHeatSeekingTurret CHeatSeekingTurretShot CGunSonicCannon
        CGunSonicCannonShot CMountableActor CMountableActorShot)
  list(APPEND closing "(^|\n)Class ${class} created [1-9][0-9]* acted [1-9][0-9]* job hit\n")
endforeach()
# In the twelfth wave the brute, felled by the hero's blow after its smash, got up charging,
# and its charge struck him.
list(APPEND closing "(^|\n)Actor BerserkerEnraged[0-9]+ CBerserkerEnraged pos ${position} state hits [1-9][0-9]*( \\(recycled\\)|, owner Berserker0)\n")
# The baton grunt's swing struck the hero in a wave he fought it (the baton, recycled with
# its grunt, keeps its count from life to life: the run's strikes come before the fourteenth).
list(APPEND closing "(^|\n)Actor Baton[0-9]+ CBaton pos ${position} state hits [1-9][0-9]*( \\(recycled\\)|, owner BatonGrunt0)\n")
# The armoured enemy's fists struck the hero in a wave he fought it (kept from life to life
# as the baton's; the run's strikes come before the fifteenth).
list(APPEND closing "(^|\n)Actor MeleeTrumbolt[0-9]+ CMeleeTrumbolt pos ${position} state hits [1-9][0-9]*( \\(recycled\\)|, owner TrumboltZododi0)\n")
# The gunmen's shots strike: in the third wave the rifleman's rifle, the pistoleer's pistol and
# the officer's sub-machine gun each hit (the hero, or the shield that turned the shot aside), as
# do the shots they fired, and the riflemen attacked with them. These are the lines the census
# of the level checks' runs counts for these classes.
foreach(class CAdvancedGrunt CAdvancedRifle CAdvancedRifleShot CLuger CLugerShot CMP40 CMP40Shot)
  list(APPEND closing "(^|\n)Class ${class} created [1-9][0-9]* acted [1-9][0-9]* job [a-z ]+\n")
endforeach()
# The rifleman's and the officer's guns aim at the hero's body: facing him unguarded in their
# line, their shots strike it, not only his shield.
foreach(gun "AdvancedRifle[0-9]+ CAdvancedRifle" "MP40[0-9]+ CMP40")
  list(APPEND closing "(^|\n)Actor ${gun} pos ${position} state hits [1-9][0-9]*, [1-9][0-9]* on the hero's body[,\n ]")
endforeach()
# The arena won, the hero took the mountable gun and fired it.
list(APPEND closing "(^|\n)Actor Gun CMountableActor pos ${position} state manned [1-9][0-9]*, shots [1-9][0-9]*\n")
expect_each("${out}" "the arena's closing report (play it again: ${replay})" ${closing})
