#!/usr/bin/env bash
# Makes the README's picture of the sample level, docs/sample-level.png, as the run command
# draws it: the plain run of the level (its command file left alone) with the manual clock,
# a few frames, pictures on; the last frame is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
bash scripts/run-game.sh --autorun=0 --clock=manual --frames=4 --shots="$frames" >/dev/null
last=$(ls "$frames" | sort | tail -1)
mkdir -p docs
cp "$frames/$last" docs/sample-level.png
echo "docs/sample-level.png: $last of the run"
