#!/usr/bin/env bash
# Makes the README's pictures as the run command draws them, on the manual clock with
# pictures on, into docs/ (or the folder GAME_PICTURES names): the sample level as its opening
# shows it (sample-level.png, the plain run of the level, its command file left alone), the
# title's main menu (front-end.png, the run command's own run), and a picture of each level as
# its pad script plays it (the arena's first wave's end above the word of the townsman, the
# gallery of views' hero crossed to the landing, the gallery of mechanisms' gun's bullet
# smashing the power box behind the protective bars, the deflective pane beside them and the
# level's word of it above, the reactor's brute felled beside the hero, the submarine pens' hero
# on the jetty facing the submarine, the disc boss countered out on the court, the
# laser boss at the hero's side with his double come down at his summons, the summit's robot in
# its beam struggle over its left arm, the drill yard's robot soldier, the giant's fist on its
# yard, the pane shattering round the hero, the enraged strong grunt's run past the officer at
# the hero, the brute up charging at its soldier, the thrown assassin's body at the hero's feet
# striking the baton grunt it felled, seen past the hero, the lookout's first two crates
# turned by the answers about A and B while the Z and C crates still stand square, the hero at
# the top hold of the traversal yard's wall);
# each is drawn only at the frame kept. Pictures named as arguments (e.g. arena.png) are the
# only ones made.
#   bash scripts/readme-picture.sh [PICTURE...]
set -euo pipefail
cd "$(dirname "$0")/.."
pictures=${GAME_PICTURES:-docs}
wanted=("$@")
build=${GAME_BUILD:-build/game}
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
made=()
mkdir -p "$pictures"
# keep <frame> <picture> <command...>: runs the command drawing only that frame, and keeps it.
keep() {
  local frame=$1 picture=$2
  shift 2
  if [ ${#wanted[@]} -gt 0 ]; then
    [[ " ${wanted[*]} " == *" $picture "* ]] || return 0
    made+=("$picture")
  fi
  rm -rf "${frames:?}"/*
  "$@" --frames=$((frame + 1)) --shot-every="$frame" --shots="$frames" >/dev/null
  "$build/pack_picture" "$frames/$(printf 'frame-%05d.png' "$frame")" "$pictures/$picture"
  echo "$pictures/$picture: frame $frame"
}
keep 8 sample-level.png bash scripts/run-game.sh --autorun=0 --disc-rate=0
keep 200 front-end.png bash scripts/run-game.sh
# The arena's check plays it as the plain run of the level; the other levels' checks load
# theirs through a command file, as play-level.sh does.
plain() {
  mkdir -p "$frames/output" "$frames/nand"
  "$build/game" --disc="$build/disc" --output="$frames/output" --nand="$frames/nand" --clock=manual --autorun=0 \
    --level="$1" --padscript="$build/disc/automation/$2" "${@:3}"
}
keep 430 arena.png plain Level2.lvl arena.pad
keep 400 gallery-views.png bash scripts/play-level.sh Level4.lvl gallery_views.pad 0
keep 1026 gallery-mechanisms.png bash scripts/play-level.sh Level3.lvl gallery_mechanisms.pad 0
keep 550 reactor.png bash scripts/play-level.sh Level6.lvl reactor.pad 0
keep 2200 submarine-pens.png bash scripts/play-level.sh Level7.lvl submarine_pens.pad 0
keep 3490 disc-hall.png bash scripts/play-level.sh Level8.lvl disc_hall.pad 0
keep 560 laser-works.png bash scripts/play-level.sh Level9.lvl laser_works.pad 0
keep 270 summit.png bash scripts/play-level.sh Level9Boss.lvl summit.pad 0
keep 150 drill-yard.png bash scripts/play-level.sh DrillYard.lvl drill_yard.pad 0
keep 140 giant-yard.png bash scripts/play-level.sh GiantYard.lvl giant_yard.pad 0
keep 56 glass-yard.png bash scripts/play-level.sh GlassYard.lvl glass_yard.pad 0
keep 134 rally-yard.png bash scripts/play-level.sh RallyYard.lvl rally_yard.pad 0
keep 154 brute-yard.png bash scripts/play-level.sh BruteYard.lvl brute_yard.pad 0
keep 256 throw-yard.png bash scripts/play-level.sh ThrowYard.lvl throw_yard.pad 0
keep 85 lookout.png bash scripts/play-level.sh Lookout.lvl lookout.pad 0
keep 150 traversal-yard.png bash scripts/play-level.sh TraversalYard.lvl traversal_yard.pad 0
for picture in "${wanted[@]}"; do
  [[ " ${made[*]} " == *" $picture "* ]] || { echo "readme-picture.sh: no picture $picture" >&2; exit 2; }
done
