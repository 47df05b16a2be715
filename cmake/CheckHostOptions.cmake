# Runs the game with each option it cannot use and checks that the run ends at once with
# status 2 and the reason on stderr; --help lists the options, a line each, with status 0;
# the last row is a run whose options are all good.
#   cmake -DGAME=<game> -DDISC=<disc> -DSCRATCH=<folder> -P CheckHostOptions.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND mkfifo ${SCRATCH}/pad.fifo RESULT_VARIABLE fifo)
if(NOT fifo EQUAL 0)
  message(FATAL_ERROR "mkfifo could not make ${SCRATCH}/pad.fifo")
endif()
file(WRITE ${SCRATCH}/a-file "not a folder\n")
# The output folder of the runs refused a --level beside the command file.
file(MAKE_DIRECTORY ${SCRATCH}/level-output)
# A pictures folder on a full disc: each of the first frames' files is /dev/full.
file(MAKE_DIRECTORY ${SCRATCH}/full-shots)
foreach(frame 0 1 2 3)
  file(CREATE_LINK /dev/full ${SCRATCH}/full-shots/frame-0000${frame}.png SYMBOLIC)
endforeach()
# The save system writes into a flash memory of the scratch folder, never the user's.
set(run --disc=${DISC} --frames=2 --clock=manual --output=${SCRATCH} --nand=${SCRATCH}/nand)
# Each row: the environment (or -), the options, the status, what stderr must hold.
set(rows
  "-|--frame=10|2|host option --frame=10: is not an option of this program.*the options are --aspect-ratio, --autorun"
  "-|frames=10|2|host option frames=10: is not an option \\(--name=value\\)"
  "-|--frames=010|2|host option --frames=010: needs a whole number from 0 to 2147483647, in decimal"
  "-|--language=99|2|host option --language=99: needs a whole number from 0 to 9"
  "-|--sound-mode=3|2|host option --sound-mode=3: needs a whole number from 0 to 2"
  "-|--tv-format=3|2|host option --tv-format=3: needs 0 \\(NTSC\\), 1 \\(PAL\\), 2 \\(MPAL\\) or 5 \\(EURGB60\\)"
  "-|--aspect-ratio=2|2|host option --aspect-ratio=2: needs a whole number from 0 to 1"
  "-|--progressive=2|2|host option --progressive=2: needs a whole number from 0 to 1"
  "-|--scan-mode=3|2|host option --scan-mode=3: needs a whole number from 0 to 2"
  "-|--font-encode=2|2|host option --font-encode=2: needs a whole number from 0 to 1"
  "-|--font-encode=1|2|host option --font-encode=1: is read before the command line: give it in the environment, as GAME_FONT_ENCODE"
  "-|--shot-every=abc|2|host option --shot-every=abc: needs a whole number from 1 to 2147483647, in decimal"
  "-|--shot-every=0|2|host option --shot-every=0: needs a whole number from 1 to 2147483647"
  "-|--shot-every=2147483648|2|host option --shot-every=2147483648: needs a whole number from 1 to 2147483647, in decimal"
  "-|--gx-threads=-4|2|host option --gx-threads=-4: needs a whole number from 1 to 16, in decimal"
  "-|--gx-threads=0|2|host option --gx-threads=0: needs a whole number from 1 to 16, in decimal"
  "-|--language=-1|2|host option --language=-1: needs a whole number from 0 to 9, in decimal"
  "-|--aspect-ratio=-1|2|host option --aspect-ratio=-1: needs a whole number from 0 to 1, in decimal"
  "-|--tv-format=-1|2|host option --tv-format=-1: needs 0 \\(NTSC\\), 1 \\(PAL\\), 2 \\(MPAL\\) or 5 \\(EURGB60\\)"
  "-|--disc=|2|host option --disc=: needs its value, as --disc=DIR"
  "-|--padscript=|2|host option --padscript=: needs its value, as --padscript=FILE\\[,FILE\\]"
  "-|--nand=|2|host option --nand=: needs its value, as --nand=DIR"
  "-|--shots=|2|host option --shots=: needs its value, as --shots=DIR"
  "GAME_SHOTS=|--frames=2|2|host option --shots=: needs its value, as --shots=DIR"
  "-|--level=Level2.lvl --output=${SCRATCH}/level-output --nand=${SCRATCH}/refused-nand|2|host option --level=Level2.lvl: is for the plain run, and the disc's command file autorun.txt runs: give --autorun=0 with it"
  "-|--padscript=${SCRATCH}/no/such.pad --nand=${SCRATCH}/refused-nand|2|host option --padscript=.*no/such.pad: cannot open"
  "-|--autorun=0 --level=NoSuchLevel.lvl --nand=${SCRATCH}/refused-nand|2|host option --level=NoSuchLevel.lvl: needs a level file"
  "-|--frames=abc --frames=5|2|host option --frames=abc: needs a whole number from 0 to 2147483647, in decimal"
  "-|--language=99 --language=1|2|host option --language=99: needs a whole number from 0 to 9"
  "-|--warnings=yes --warnings=1|2|host option --warnings=yes: is a switch: needs 0 or 1"
  "-|--shots= --shots=${SCRATCH}/shots|2|host option --shots=: needs its value, as --shots=DIR"
  "GAME_FRAMES=abc|--frames=1|2|host option --frames=abc: needs a whole number from 0 to 2147483647, in decimal"
  "GAME_WARNINGS=yes|--warnings=0|2|host option --warnings=yes: is a switch: needs 0 or 1"
  "-|--tv-format=9 --tv-format=0|2|host option --tv-format=9: needs 0 \\(NTSC\\), 1 \\(PAL\\), 2 \\(MPAL\\) or 5 \\(EURGB60\\)"
  "GAME_TV_FORMAT=3|--tv-format=1|2|host option --tv-format=3: needs 0 \\(NTSC\\), 1 \\(PAL\\), 2 \\(MPAL\\) or 5 \\(EURGB60\\)"
  "-|--clock=bogus --clock=real|2|host option --clock=bogus: needs \"real\" or \"manual\""
  "GAME_CLOCK=bogus|--frames=2|2|host option --clock=bogus: needs \"real\" or \"manual\""
  "-|--disc=${SCRATCH}/no/such/disc --disc=${DISC}|2|host option --disc=.*no/such/disc: needs a directory that exists"
  "-|--padscript=${SCRATCH}/no/such.pad --padscript=${DISC}/input/continue.pad --nand=${SCRATCH}/refused-nand|2|host option --padscript=.*no/such.pad: cannot open"
  "-|--autorun=1 --level=sample.lvl --output=${SCRATCH}/level-output|2|host option --level=sample.lvl: is for the plain run, and the disc's command file"
  "GAME_MEM1_MIB=abc|--frames=2|2|host setting GAME_MEM1_MIB=abc: needs a whole number of MiB from 24 to 256"
  "GAME_MEM1_MIB=0|--frames=2|2|host setting GAME_MEM1_MIB=0: needs a whole number of MiB from 24 to 256"
  "GAME_MEM1_MIB=-1|--frames=2|2|host setting GAME_MEM1_MIB=-1: needs"
  "GAME_MEM2_MIB=300|--frames=2|2|host setting GAME_MEM2_MIB=300: needs a whole number of MiB from 64 to 256"
  "-|--gx-trace=/dev/full|2|host option --gx-trace=/dev/full: needs a file that can be written"
  "-|--gx-record=/dev/full|2|host option --gx-record=/dev/full: needs a file that can be written: its records could not be written: No space left on device"
  "-|--shots=${SCRATCH}/full-shots|2|host option --shots=.*full-shots: needs a folder that exists or can be made, and can be written: cannot write .*full-shots/frame-0000[0-3].png: No space left on device"
  "-|--gx-trace=${SCRATCH}/no/such/folder/trace.txt|2|host option --gx-trace=.*: needs a file that can be written"
  "-|--padscript=${SCRATCH}/pad.fifo|2|host option --padscript=.*pad.fifo: '.*pad.fifo' is not a file"
  "-|--padscript=/dev/zero|2|host option --padscript=/dev/zero: '/dev/zero' is not a file"
  "-|--disc=${SCRATCH}/no/such/disc|2|host option --disc=.*: needs a directory that exists"
  "-|--output=${SCRATCH}/no/such/folder|2|host option --output=.*: needs a folder that exists and can be written"
  "-|--output=${SCRATCH}/a-file|2|host option --output=.*a-file: needs a folder that exists and can be written"
  "-|--nand=${SCRATCH}/a-file|2|host option --nand=.*a-file: needs a folder that exists or can be made, and can be written"
  "-|--shots=/dev/full|2|host option --shots=/dev/full: needs a folder that exists or can be made, and can be written"
  "-|--shots=${SCRATCH}/no/such/folder|2|host option --shots=.*: needs a folder that exists or can be made"
  "-|--level=NoSuchLevel.lvl|2|host option --level=NoSuchLevel.lvl: needs a level file of the disc's \"world\" folder"
  "-|--level=../autorun.txt|2|host option --level=../autorun.txt: needs a level file"
  "-|--output=/proc|2|host option --output=/proc: needs a folder that exists and can be written"
  "-|--frames|2|host option --frames: needs its value, as --frames=N"
  "-|--shots|2|host option --shots: needs its value, as --shots=DIR"
  "-|--warnings=abc|2|host option --warnings=abc: is a switch: needs 0 or 1"
  "-|--warnings=2|2|host option --warnings=2: is a switch: needs 0 or 1"
  "-|--warnings=yes|2|host option --warnings=yes: is a switch: needs 0 or 1"
  "GAME_WARNINGS=yes|--frames=2|2|host option --warnings=yes: is a switch: needs 0 or 1"
  "-|--help|0|^usage: game \\[--name=value \\.\\.\\.\\][^\n]*\n  --aspect-ratio=N +the console's aspect ratio[^\n]*\n(  --[^\n]*\n)*  --frames=N +stop after N presented frames \\(default 60\\)\n(  --[^\n]*\n)*  --warnings\\[=0.1\\] +1 sends the warning channel to stderr\nRead from the environment only[^\n]*\n  GAME_MEM1_MIB=N +[^\n]*\n  GAME_MEM2_MIB=N +[^\n]*\n(  GAME_[^\n]*\n)*The run ends with status 0 [^$]*fatal stop, 2 over an option[^$]*3 when a level[^\n]*could not load or the disc's command file\n\\(autorun\\.txt\\) is at fault\\.\n$"
  "GAME_MEM1_MIB=32|--language=9|0|Presented 2 frames")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 environment)
  list(GET fields 1 option)
  list(GET fields 2 expected_status)
  list(GET fields 3 expected_text)
  # A row may give several options, a space between them.
  separate_arguments(option UNIX_COMMAND "${option}")
  set(command ${GAME} ${run} ${option})
  if(NOT environment STREQUAL "-")
    set(command ${CMAKE_COMMAND} -E env ${environment} ${command})
  endif()
  # A run that waits on something (a FIFO with no writer) must not hold the test.
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT status STREQUAL expected_status)
    message(FATAL_ERROR "${environment} ${option}: status ${status}, not ${expected_status}\n${out}\n${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${expected_text}")
    message(FATAL_ERROR "${environment} ${option}: the run did not say '${expected_text}'\n${out}\n${err}")
  endif()
endforeach()
# A refused run writes nothing: the options the flash memory's runs above were refused over
# are checked before start-up writes its save file there.
file(GLOB_RECURSE written ${SCRATCH}/refused-nand/*)
if(written)
  message(FATAL_ERROR "refused runs wrote into their flash memory: ${written}")
endif()
# A --level refused beside the command file is refused before the command file starts: its
# recovery file would have the next run in that output folder skip the file's first line.
if(EXISTS ${SCRATCH}/level-output/auto_recovery.log)
  message(FATAL_ERROR "a run refused its --level left the command file's recovery file in its output folder")
endif()
