#!/usr/bin/env bash
# Plays one level of the sample disc as its check in the test suite plays it, and gives the
# run the verdict every level check gives it (cmake/PlayLevel.cmake): a copy of the disc
# whose command file loads the level at once, the level's pad script from the disc's
# automation folder, the manual clock, an empty flash memory of its own and the warning
# channel on (the arena, whose check names it on the command line, as that check does). The
# run fails, as its check would, when the game ends with a status (a level that did not
# load, a fatal stop), a level does not get ready or gets ready with warnings, the game warns
# at any time of the run, or its closing report counts what a player could not have seen
# (texts or panels drawn over each other, the camera inside the hero): every level check it
# plays fails on these (LOADS_CLEAN and SEEN_CLEAN; the README's check holds play-level.sh to
# such checks). What the check reads from the run besides (its steps and closing lines, for
# its frame count) is the check's own: ctest -R <check>.
#   bash scripts/play-level.sh LEVEL.lvl PAD FRAMES [host options...]
# e.g. bash scripts/play-level.sh Level8.lvl disc_hall.pad 4500 --shots=/tmp/frames
set -euo pipefail
cd "$(dirname "$0")/.."
. cmake/LevelVerdict.sh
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
if [ "$level" = Level2.lvl ]; then
  # The arena's check (cmake/CheckArena.cmake) names the level on the game's command line with
  # the command file off; a run through a command file starts it frames later and plays
  # another game.
  disc="$build/disc"
  run=(--disc="$disc" --autorun=0 --level="$level")
else
  cmake -DDISC="$build/disc" -DOUTPUT="$out" -DLEVEL="$level" -P cmake/MakeLevelDisc.cmake
  disc="$out/disc"
  run=(--disc="$disc")
fi
run+=(--output="$out" --nand="$out/nand" --clock=manual --frames="$frames" --padscript="$disc/automation/$pad" --warnings)
echo "== playing $level on $disc"
# What the run prints is shown as it comes and kept for the verdict.
status=0
"$build/game" "${run[@]}" "$@" 2> >(tee "$out/stderr.txt" >&2) | tee "$out/stdout.txt" || status=${PIPESTATUS[0]}
wait
echo "== the game ended with status $status"
if ! level_verdict . "$status" "$out" "$level" >&2; then
  echo "== $level fails as its check would" >&2
  [ "$status" != 0 ] || status=1
fi
exit $status
