#!/usr/bin/env bash
# Plays one level of the sample disc as its check in the test suite plays it: a copy of the
# disc whose command file loads the level at once, the level's pad script from the disc's
# automation folder, the manual clock and an empty flash memory of its own (the arena, whose
# check names it on the command line, as that check does).
#   bash scripts/play-level.sh LEVEL.lvl PAD FRAMES [host options...]
# e.g. bash scripts/play-level.sh Level8.lvl disc_hall.pad 4500 --shots=/tmp/frames
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 3 ]; then
  echo "usage: bash scripts/play-level.sh LEVEL.lvl PAD FRAMES [host options...]" >&2
  exit 2
fi
level=$1 pad=$2 frames=$3
shift 3
bash scripts/build-game.sh
build=${GAME_BUILD:-build/game}
out="$build/levels/${level%.lvl}"
rm -rf "$out"
mkdir -p "$out/nand"
status=0
if [ "$level" = Level2.lvl ]; then
  # The arena's check (cmake/CheckArena.cmake) names the level on the game's command line with
  # the command file off; a run through a command file starts it frames later and plays
  # another game.
  echo "== playing $level on $build/disc"
  "$build/game" --disc="$build/disc" --output="$out" --nand="$out/nand" --clock=manual --frames="$frames" \
    --autorun=0 --level="$level" --padscript="$build/disc/automation/$pad" "$@" || status=$?
else
  cmake -DDISC="$build/disc" -DOUTPUT="$out" -DLEVEL="$level" -P cmake/MakeLevelDisc.cmake
  echo "== playing $level on $out/disc"
  "$build/game" --disc="$out/disc" --output="$out" --nand="$out/nand" --clock=manual --frames="$frames" \
    --padscript="$out/disc/automation/$pad" "$@" || status=$?
fi
echo "== the game ended with status $status"
exit $status
