#!/usr/bin/env bash
# Builds the game and runs it on the sample disc, headless; it ends by itself.
# Extra arguments go to the game as host options (--name=value).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-game.sh
build=${GAME_BUILD:-build/game}
echo "== running the game on $build/disc"
status=0
# The run's logs and reports (autorun.log and the rest) go to the build folder.
mkdir -p "$build/output"
# The pad scripts play the front end from the title to the first level, then the hero's
# fight in the sample level, unless the arguments give other ones.
padscript=(--padscript="$build/disc/input/frontend.pad,$build/disc/automation/fight.pad")
for argument in "$@"; do
  case $argument in --padscript=*) padscript=() ;; esac
done
# The save file lives in a flash memory of the run's own, which starts with save slot 0
# used (the first level done), so the front end offers the slot and its level select;
# --nand=DIR plays on a memory of your own instead (a second run on it restores what the
# first one saved).
nand=(--nand="$build/output/nand")
for argument in "$@"; do
  case $argument in --nand=*) nand=() ;; esac
done
if [ ${#nand[@]} -gt 0 ]; then
  rm -rf "$build/output/nand"
  "$build/make_save_flash" "$build/output/nand" 0 0 0
fi
# The manual clock: the game's time moves by its frames, not by the machine's, so the disc's
# command file (which waits in seconds) and the pad scripts (a line a frame) agree on one
# timeline, and the run ends the same way on any machine at any load; --clock=real paces it
# as the console would instead.
clock=(--clock=manual)
for argument in "$@"; do
  case $argument in --clock=*) clock=() ;; esac
done
# The drive delivers about a megabyte a second, as the console's does once it seeks between
# files, so a level load lasts long enough to show the loading screen and its hint.
rate=(--disc-rate=1000000)
for argument in "$@"; do
  case $argument in --disc-rate=*) rate=() ;; esac
done
"$build/game" --disc="$build/disc" --output="$build/output" --frames=2000 "${clock[@]}" "${rate[@]}" "${nand[@]}" \
  "${padscript[@]}" "$@" || status=$?
echo "== the game ended with status $status"
exit $status
