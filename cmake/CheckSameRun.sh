#!/usr/bin/env bash
# On the manual clock a run is a function of its inputs. Plays the run command's game
# (scripts/run-game.sh: a flash memory with save slot 0 used, the front end's pad script,
# then the fight's, the drive's rate) twice, the second time pinned to one processor beside
# a busy loop, and checks that the two are the same byte for byte:
#   - the whole run: what it printed (the closing report with it) and what the graphics
#     processor was asked in every frame (--gx-trace);
#   - the pictures of its first frames, every one (drawing costs far more than the run: a
#     frame of the title level takes seconds in the sanitizers' build): the frames the
#     loading thread draws while the title level loads, then the level's first frames.
#   CheckSameRun.sh <game> <make_save_flash> <disc> <output folder> <pictured frames>
set -euo pipefail
game=$1
saveFlash=$2
disc=$3
output=$4
picturedFrames=$5
rm -rf "$output"
mkdir -p "$output"

# The processor the loaded runs share with the busy loop: the first this test may use.
cpu=$(taskset -pc $$ | sed 's/.*: *//; s/[-,].*//')
busy=
stopBusy() {
  if [ -n "$busy" ]; then
    kill "$busy"
    wait "$busy" 2>/dev/null || true
    busy=
  fi
}
trap stopBusy EXIT
trap 'stopBusy; exit 1' INT TERM

# run <name> <loaded: 0 or 1> [options...]: one run in a folder of its own, on a fresh flash.
run() {
  local name=$1 loaded=$2
  shift 2
  local folder=$output/$name
  mkdir -p "$folder"
  "$saveFlash" "$folder/nand" 0 0 0 >/dev/null
  local pin=()
  if [ "$loaded" = 1 ]; then
    # Bounded, in case this script is ended without its traps.
    taskset -c "$cpu" timeout 900 bash -c 'while :; do :; done' &
    busy=$!
    pin=(taskset -c "$cpu")
  fi
  local status=0
  "${pin[@]}" "$game" --disc="$disc" --output="$folder" --nand="$folder/nand" --clock=manual \
    --disc-rate=1000000 --padscript="$disc/input/frontend.pad,$disc/automation/fight.pad" "$@" \
    >"$folder/out.txt" 2>"$folder/err.txt" || status=$?
  stopBusy
  if [ "$status" != 0 ]; then
    echo "the $name run ended with status $status"
    cat "$folder/out.txt" "$folder/err.txt"
    exit 1
  fi
}

# same <what> <first file> <second file>: fails showing where they part.
same() {
  if ! cmp -s "$2" "$3"; then
    echo "the two runs differ in $1:"
    diff "$2" "$3" | head -40
    exit 1
  fi
}

run whole 0 --frames=2000 --gx-trace="$output/whole/trace.txt"
run whole-loaded 1 --frames=2000 --gx-trace="$output/whole-loaded/trace.txt"
if ! grep -q "^Presented [0-9]* frames" "$output/whole/out.txt"; then
  echo "the run did not end with its closing report"
  cat "$output/whole/out.txt"
  exit 1
fi
same "what they printed" "$output/whole/out.txt" "$output/whole-loaded/out.txt"
same "what the graphics processor was asked" "$output/whole/trace.txt" "$output/whole-loaded/trace.txt"

run pictures 0 --frames="$picturedFrames" --shots="$output/pictures/shots"
run pictures-loaded 1 --frames="$picturedFrames" --shots="$output/pictures-loaded/shots"
digests() { (cd "$1" && sha256sum frame-*.png); }
digests "$output/pictures/shots" >"$output/pictures/digests.txt"
digests "$output/pictures-loaded/shots" >"$output/pictures-loaded/digests.txt"
# The loading thread's frames are pictured but not counted as presented.
if [ "$(wc -l <"$output/pictures/digests.txt")" -le "$picturedFrames" ]; then
  echo "the pictured frames hold none of the loading screen's"
  exit 1
fi
same "their pictures" "$output/pictures/digests.txt" "$output/pictures-loaded/digests.txt"
echo "the runs are the same"
