#!/usr/bin/env bash
# A frame whose picture is left out may go unfilled, but no kept picture may change for it:
# plays a level twice on the manual clock, with a picture of every frame and with one of every
# Nth, and checks that the second run's pictures are the first run's, byte for byte, and
# that it kept every Nth and no other.
#   CheckShotEvery.sh <game> <disc> <output folder> <frames> <every> <game options...>
set -euo pipefail
game=$1
disc=$2
output=$3
frames=$4
every=$5
shift 5
rm -rf "$output"
# run <name> <every> <game options...>: one run in a folder of its own, on a fresh flash memory.
run() {
  local folder=$output/$1 gap=$2
  shift 2
  mkdir -p "$folder/nand" "$folder/shots"
  local status=0
  "$game" --disc="$disc" --output="$folder" --nand="$folder/nand" --clock=manual --disc-rate=0 --frames="$frames" \
    --shots="$folder/shots" --shot-every="$gap" "$@" >"$folder/out.txt" 2>&1 || status=$?
  if [ "$status" != 0 ]; then
    echo "the run with a picture every $gap frames ended with status $status"
    cat "$folder/out.txt"
    exit 1
  fi
}
run every 1 "$@"
run some "$every" "$@"
kept=0
for picture in "$output/every/shots"/frame-*.png; do
  name=$(basename "$picture")
  number=$((10#${name//[^0-9]/}))
  if [ $((number % every)) != 0 ]; then
    if [ -e "$output/some/shots/$name" ]; then
      echo "$name was kept with a picture every $every frames"
      exit 1
    fi
    continue
  fi
  if ! cmp -s "$picture" "$output/some/shots/$name"; then
    echo "$name differs with a picture every $every frames from the one with a picture of every frame"
    exit 1
  fi
  kept=$((kept + 1))
done
if [ "$kept" -lt 2 ]; then
  echo "only $kept pictures were compared"
  exit 1
fi
echo "$kept pictures the same with a picture every $every frames"
