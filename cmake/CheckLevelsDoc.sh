#!/usr/bin/env bash
# Keeps docs/levels.md's examples true. Its level examples are played: the glass yard's level
# file with its script, the glass yard again on the page's geometry set, and each actors'
# example (a block that opens with <actor-version-list>) pasted into the glass yard as the
# page tells the reader to (each section's lines into the glass yard's section of the same
# name, a class the glass yard already lists left as it is, and the script blocks that follow
# the example up to the next one added to its script), each made into a level of its own by
# make_level_files and played on a copy of the disc, where it must get ready clean and play
# its frames without a warning or a fatal stop (cmake/PlayLevel.cmake's verdict), each with the
# page's level texts (a block of "TAG, text" lines) as its own. Every line of every example
# block (the played ones, an animation clip, the pad script) is a line of one of the disc's
# readable sources, but for the few lines the page adds to the disc's and says so (added,
# below); blocks of commands and of CMake are left out.
#   bash cmake/CheckLevelsDoc.sh <source root> [<game> <disc> <make_level_files> <work folder>]
# Without the last four it only reads the page: the blocks it would play are counted and split.
set -uo pipefail
root=$1
game=${2:-}
disc=${3:-}
maker=${4:-}
work=${5:-}
# The work folder is removed and filled: a run with the game but not all of the rest could
# write where nobody asked it to.
if [ -n "$game$disc$maker$work" ] && { [ -z "$game" ] || [ -z "$disc" ] || [ -z "$maker" ] || [ -z "$work" ]; }; then
  echo "CheckLevelsDoc.sh: give the game, the disc, make_level_files and the work folder together, or none of them" >&2
  exit 2
fi
. "$root/cmake/LevelVerdict.sh"
page=$root/docs/levels.md
frames=150
cd "$root"
sources=(sample/disc/world/*.lvl sample/disc/world/*.ostrel.txt sample/disc/automation/*.pad sample/disc/sets/*.bst.txt
         sample/disc/world/en/*.txt sample/disc/animations/characters/enemies/Direrereduze/Grunt/*.ani.txt)
# The lines the page adds to the disc's, each marked so in its prose: the grunt's pickups
# (the sample level throws them from its walker), and the iron door's opening event, which
# the gallery of mechanisms does not bind.
added=('callactor void vSpawnPickups(@CActor,EPickup,int,float,float,float,float,bool) "CDirerEreduze Grunt" 3 3 0 -50 5 360 false'
       'doorOpeningEvent = "void IronDoor_onDoorOpening(@CDoorActor,@CActor)"'
       'function void IronDoor_onDoorOpening(@CDoorActor,@CActor)'
       'call void display(string,float,int) "The iron door opens" 3 1')
failures=0
blocks=()  # every example block, its lines joined by newlines
kinds=()   # level, script, actors, set, lines
inside=0
block=""
kind_of() {
  case "$1" in
    "version = "*) echo level ;;
    "function "*) echo script ;;
    "<actor-version-list>") echo actors ;;
    "ambient "*) echo set ;;
    [A-Za-z]*", "*) echo texts ;;
    *) echo lines ;;
  esac
}
while IFS= read -r line; do
  if [ "$line" = '```' ]; then
    if [ $inside = 1 ]; then
      first=${block%%$'\n'*}
      # Commands and the check's CMake lines are the page's own.
      if ! printf '%s\n' "$block" | grep -qE '^(bash |cmake |ctest |GAME_|game_add_)'; then
        blocks+=("$block")
        kinds+=("$(kind_of "$first")")
      fi
      inside=0
    else
      inside=1
      block=""
    fi
  elif [ $inside = 1 ]; then
    block+="${block:+$'\n'}$line"
  fi
done <"$page"
[ ${#blocks[@]} -gt 0 ] || { echo "docs/levels.md: no example block found"; exit 1; }

for i in "${!blocks[@]}"; do
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    if ! printf '%s\n' "${added[@]}" | grep -qxF -- "$line" && ! grep -qxF -- "$line" "${sources[@]}"; then
      echo "docs/levels.md: an example line no source of the disc holds: $line"
      failures=$((failures + 1))
    fi
  done <<<"${blocks[$i]}"
done
for line in "${added[@]}"; do
  if printf '%s\n' "${blocks[@]}" | grep -qxF -- "$line"; then
    if grep -qxF -- "$line" "${sources[@]}"; then
      echo "docs/levels.md: a line the page adds is on the disc now: $line"
      failures=$((failures + 1))
    fi
  else
    echo "docs/levels.md: a line the page adds is in no example: $line"
    failures=$((failures + 1))
  fi
done

base_level="" base_script="" set_text="" texts=""
for i in "${!blocks[@]}"; do
  case "${kinds[$i]}" in
    level) [ -z "$base_level" ] && base_level=${blocks[$i]} ;;
    script) [ -z "$base_script" ] && [[ ${blocks[$i]} == "function void setupLevel()"* ]] && base_script=${blocks[$i]} ;;
    set) [ -z "$set_text" ] && set_text=${blocks[$i]} ;;
    texts) [ -z "$texts" ] && texts=${blocks[$i]} ;;
  esac
done
[ -n "$base_level" ] || { echo "docs/levels.md: no whole level file (a block opening with 'version = ')"; exit 1; }
[ -n "$base_script" ] || { echo "docs/levels.md: no level script opening with 'function void setupLevel()'"; exit 1; }

# merge_level <level> <fragment>: the level with each of the fragment's sections' lines at the
# end of the level's section of the same name; a class the level already versions keeps its line.
merge_level() {
  awk -v fragment="$2" '
    BEGIN {
      n = split(fragment, lines, "\n")
      section = ""
      for (i = 1; i <= n; ++i) {
        line = lines[i]
        if (section == "" && line ~ /^<[^\/].*>$/) { section = substr(line, 2, length(line) - 2); continue }
        if (section != "" && line == "</" section ">") { section = ""; continue }
        if (section != "") add[section] = add[section] line "\n"
      }
    }
    {
      if ($0 ~ /^<\/(actor-version-list|actor-list|actors)>$/) {
        name = substr($0, 3, length($0) - 3)
        m = split(add[name], extra, "\n")
        for (i = 1; i < m; ++i) {
          key = extra[i]; sub(/ *=.*/, "", key)
          if (name == "actor-version-list" && (key in versioned)) continue
          print extra[i]
        }
      }
      if ($0 == "<actor-version-list>") inVersions = 1
      else if ($0 == "</actor-version-list>") inVersions = 0
      else if (inVersions) { key = $0; sub(/ *=.*/, "", key); versioned[key] = 1 }
      print
    }' <<<"$1"
}

# The levels to play: names, level files, scripts and, for the one on the page's set, the set.
names=() levels=() scripts=()
names+=(DocsGlassYard) levels+=("$base_level") scripts+=("$base_script")
if [ -n "$set_text" ]; then
  names+=(DocsOwnSet)
  levels+=("$(sed 's/^set-filename = .*/set-filename = "DocsOwnSet"/' <<<"$base_level")")
  scripts+=("$base_script")
fi
example=0
for i in "${!blocks[@]}"; do
  [ "${kinds[$i]}" = actors ] || continue
  example=$((example + 1))
  script=$base_script
  for ((j = i + 1; j < ${#blocks[@]}; ++j)); do
    case "${kinds[$j]}" in
      script) script+=$'\n'"${blocks[$j]}" ;;
      actors | level) break ;;
    esac
  done
  names+=("DocsActors$example")
  levels+=("$(merge_level "$base_level" "${blocks[$i]}")")
  scripts+=("$script")
done

if [ -z "$game" ]; then
  echo "docs/levels.md: ${#blocks[@]} example blocks read, ${#names[@]} levels to play, $failures lines not on the disc"
  [ $failures = 0 ]
  exit
fi

rm -rf "$work"
mkdir -p "$work/made/world/en" "$work/made/sets"
for k in "${!names[@]}"; do
  printf '%s\n' "${levels[$k]}" >"$work/made/world/${names[$k]}.lvl"
  printf '%s\n' "${scripts[$k]}" >"$work/made/world/${names[$k]}.ostrel.txt"
  [ -n "$texts" ] && printf '%s\n' "$texts" >"$work/made/world/en/${names[$k]}.txt"
done
[ -n "$set_text" ] && printf '%s\n' "$set_text" >"$work/made/sets/DocsOwnSet.bst.txt"
if ! "$maker" "$work/made" >"$work/made.txt" 2>&1; then
  echo "docs/levels.md: make_level_files refuses the page's levels:"
  cat "$work/made.txt"
  exit 1
fi
cp -r "$disc" "$work/disc"
cp -r "$work/made/." "$work/disc/"
played=0
for name in "${names[@]}"; do
  out=$work/$name
  mkdir -p "$out/nand"
  # The command file of cmake/LevelDisc.cmake (the level checks'), on the one copy of the disc
  # all the page's levels share: the wait outlasts the frame limit, which ends the run.
  printf 'loadLevel(levelname="%s.lvl")\nwait(time=100000.0)\nexitGame()\n' "$name" >"$work/disc/autorun.txt"
  status=0
  "$game" --disc="$work/disc" --output="$out" --nand="$out/nand" --clock=manual --frames=$frames --warnings \
    >"$out/stdout.txt" 2>"$out/stderr.txt" || status=$?
  if ! level_verdict "$root" "$status" "$out" "docs/levels.md's $name"; then
    echo "docs/levels.md: the page's level $name (made in $work/made/world) does not play clean"
    failures=$((failures + 1))
  elif ! grep -q "^Loaded level $name.lvl" "$out/stdout.txt" || ! grep -q "^Presented $frames frames" "$out/stdout.txt"; then
    echo "docs/levels.md: the page's level $name did not load and play its $frames frames:"
    tail -n 20 "$out/stdout.txt"
    failures=$((failures + 1))
  else
    played=$((played + 1))
  fi
done
echo "docs/levels.md: ${#blocks[@]} example blocks read, $played of ${#names[@]} levels played clean, $failures faults"
[ $failures = 0 ]
