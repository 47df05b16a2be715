#!/usr/bin/env bash
# Keeps docs/levels.md's examples true to the sample disc: every line of its example blocks
# (the level file, the geometry set, the level script, the pad script and the actors'
# examples; the blocks of commands and of CMake left out) is a line of one of the disc's
# readable sources, so a class, a property or a native the page shows is one a level uses.
#   bash cmake/CheckLevelsDoc.sh <source root>
set -uo pipefail
cd "$1"
sources=(sample/disc/world/*.lvl sample/disc/world/*.ostrel.txt sample/disc/automation/*.pad sample/disc/sets/*.bst.txt)
failures=0
blocks=0
inside=0
block=()
check_block() {
  # Commands and the check's CMake lines are the page's own.
  printf '%s\n' "${block[@]}" | grep -qE '^(bash |cmake |ctest |GAME_|game_add_)' && return
  blocks=$((blocks + 1))
  for line in "${block[@]}"; do
    [ -z "$line" ] && continue
    if ! grep -qxF -- "$line" "${sources[@]}"; then
      echo "docs/levels.md: an example line no source of the disc holds: $line"
      failures=$((failures + 1))
    fi
  done
}
while IFS= read -r line; do
  if [ "$line" = '```' ]; then
    if [ $inside = 1 ]; then
      check_block
      inside=0
    else
      inside=1
      block=()
    fi
  elif [ $inside = 1 ]; then
    block+=("$line")
  fi
done <docs/levels.md
[ $blocks -gt 0 ] || { echo "docs/levels.md: no example block found"; exit 1; }
echo "docs/levels.md: $blocks example blocks read, $failures lines not on the disc"
[ $failures = 0 ]
