#!/usr/bin/env bash
# Makes the README's pictures as the run command draws them, on the manual clock with
# pictures on: the sample level, docs/sample-level.png (the plain run of the level, its
# command file left alone, a few frames; the last frame is kept), and the arena,
# docs/arena.png (the arena played by its pad script, at the moment the hero strikes the
# pistoleer while the officer fires).
set -euo pipefail
cd "$(dirname "$0")/.."
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
bash scripts/run-game.sh --autorun=0 --clock=manual --frames=4 --shots="$frames" >/dev/null
last=$(ls "$frames" | sort | tail -1)
mkdir -p docs
cp "$frames/$last" docs/sample-level.png
echo "docs/sample-level.png: $last of the run"
# The arena as its test plays it: the plain run of the level on a flash memory of its own,
# the drive delivering at once.
build=${GAME_BUILD:-build/game}
rm -rf "$frames"/*
mkdir -p "$frames/output" "$frames/nand"
arena_frame=1440
"$build/game" --disc="$build/disc" --output="$frames/output" --nand="$frames/nand" --clock=manual --autorun=0 \
  --level=Level2.lvl --padscript="$build/disc/automation/arena.pad" --frames=$((arena_frame + 1)) \
  --shot-every=$arena_frame --shots="$frames" >/dev/null
cp "$frames/$(printf 'frame-%05d.png' $arena_frame)" docs/arena.png
echo "docs/arena.png: frame $arena_frame of the arena's play"
