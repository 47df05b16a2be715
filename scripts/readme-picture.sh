#!/usr/bin/env bash
# Makes the README's pictures as the run command draws them, on the manual clock with
# pictures on: the sample level, docs/sample-level.png (the plain run of the level, its
# command file left alone, a few frames; the last frame is kept), the arena, docs/arena.png
# (the arena played by its pad script, at the moment the hero strikes the pistoleer while the
# officer fires), the gallery of views, docs/gallery-views.png (the hero on the quay over
# the harbour as its pad script brings him back from the drum), and one picture of each other
# level as its pad script plays it: the gallery of mechanisms' mirror pane at the challenge's
# start, the reactor's fight, the hero on the submarine pens' quay before the submarine, the
# disc boss on the hall's walkway, the laser boss and his double, and the summit's robot
# with its alarm.
set -euo pipefail
cd "$(dirname "$0")/.."
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
bash scripts/run-game.sh --autorun=0 --clock=manual --frames=4 --shots="$frames" >/dev/null
last=$(ls "$frames" | sort | tail -1)
mkdir -p docs
cp "$frames/$last" docs/sample-level.png
echo "docs/sample-level.png: $last of the run"
# A level as its pad script plays it: the plain run of the level on a flash memory of its
# own, the drive delivering at once, drawn only at the frame kept.
build=${GAME_BUILD:-build/game}
level_picture() {
  local level=$1 pad=$2 frame=$3 picture=$4
  rm -rf "${frames:?}"/*
  mkdir -p "$frames/output" "$frames/nand"
  "$build/game" --disc="$build/disc" --output="$frames/output" --nand="$frames/nand" --clock=manual --autorun=0 \
    --level="$level" --padscript="$build/disc/automation/$pad" --frames=$((frame + 1)) \
    --shot-every="$frame" --shots="$frames" >/dev/null
  cp "$frames/$(printf 'frame-%05d.png' "$frame")" "$picture"
  echo "$picture: frame $frame of $level as $pad plays it"
}
level_picture Level2.lvl arena.pad 1440 docs/arena.png
level_picture Level4.lvl gallery_views.pad 400 docs/gallery-views.png
level_picture Level3.lvl gallery_mechanisms.pad 570 docs/gallery-mechanisms.png
level_picture Level6.lvl reactor.pad 690 docs/reactor.png
level_picture Level7.lvl submarine_pens.pad 600 docs/submarine-pens.png
level_picture Level8.lvl disc_hall.pad 2370 docs/disc-hall.png
level_picture Level9.lvl laser_works.pad 1200 docs/laser-works.png
level_picture Level9Boss.lvl summit.pad 132 docs/summit.png
