#!/usr/bin/env bash
# Keeps the README honest: every picture and link it names exists, and every command of its
# fenced shell blocks runs and ends with status 0, without a compiler warning. The test
# command itself (scripts/test.sh, in any of its forms) is left out: it is what runs this. A
# command that plays the game is cut to a few frames, and pictures go to a scratch folder
# instead of the checkout's docs/.
# No level is played again here for what its check in the suite proves: a play-level.sh
# command must play a level, pad script and frame count that a level check plays (the
# build folder's level-checks.txt lists them), and only the first one runs, for the script
# itself; readme-picture.sh makes one picture of each way it plays, and each of its other
# pictures must be a frame of a level check's play.
#   bash cmake/CheckReadme.sh <source root> <scratch folder> <level-checks.txt>
set -uo pipefail
root=$1
scratch=$2
checks=$3
frames=${GAME_README_FRAMES:-60}
cd "$root"
rm -rf "$scratch"
mkdir -p "$scratch"
failures=0
fail() {
  echo "README: $*"
  failures=$((failures + 1))
}

# Pictures (src="...") and links ("](...)") below the root, anchors and web addresses left out.
while IFS= read -r target; do
  case $target in http*|\#*) continue ;; esac
  [ -e "${target%%#*}" ] || fail "names $target, which is not there"
done < <(grep -oE 'src="[^"]+"|\]\([^)]+\)' README.md | sed -E 's/^src="(.*)"$/\1/; s/^\]\((.*)\)$/\1/')
# Files named in backticks as paths of the checkout (docs/..., scripts/..., cmake/...).
# A path with a placeholder in capitals (NAME, DIR) names a kind of file, not one.
while IFS= read -r path; do
  [[ $path =~ [A-Z]{3,} ]] && continue
  [ -e "$path" ] || fail "names \`$path\`, which is not there"
done < <(grep -oE '`(docs|scripts|cmake|tools|sample)/[^` ]*`' README.md | tr -d '`' | sort -u)

# check_played <what> <level> <pad> [<frames> | <frame>+] [plain]: the level check that plays the
# level by that pad script for exactly those frames (or for more than that frame), and with
# plain as the plain run of the level, is named; none fails. (play-level.sh plays each level
# the way its check does.)
check_played() {
  local what=$1 level=$2 pad=$3 frames=$4 way=${5:-} played
  if [[ $frames == *+ ]]; then
    played=$(awk -v l="$level" -v p="$pad" -v f="${frames%+}" -v w="$way" \
      '$1 == l && $2 == p && $3 > f && (w == "" || $5 == w) { print $4; exit }' "$checks")
  else
    played=$(awk -v l="$level" -v p="$pad" -v f="$frames" '$1 == l && $2 == p && $3 == f { print $4; exit }' "$checks")
  fi
  if [ -n "$played" ]; then
    echo "README: played by the check $played: $what"
  else
    local count="$frames frames"
    [[ $frames == *+ ]] && count="more than ${frames%+} frames"
    [ -n "$way" ] && count="$count, as the $way run"
    fail "plays what no level check plays ($level, $pad, $count): $what"
  fi
}
[ -s "$checks" ] || fail "has no list of the level checks in $checks"

# readme-picture.sh's pictures: each one it makes by playing a level (a level named on the
# command line, or play-level.sh) must be a frame of a level check's play; the check makes one
# picture of each way the script plays, the earliest frame of each.
pictures=()
declare -A earliest=()
while read -r line; do
  [[ $line =~ ^keep\ ([0-9]+)\ ([^ ]+)\ (.*)$ ]] || continue
  frame=${BASH_REMATCH[1]} picture=${BASH_REMATCH[2]} how=${BASH_REMATCH[3]}
  if [[ $how =~ ^(plain|bash\ scripts/play-level\.sh)\ ([^ ]+)\ ([^ ]+) ]]; then
    how=${BASH_REMATCH[1]}
    way=""
    [ "$how" = plain ] && way=plain
    check_played "readme-picture.sh's $picture (frame $frame)" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}" "$frame+" $way
  else
    how=${how%% -*}
  fi
  if [ -z "${earliest[$how]:-}" ] || [ "$frame" -lt "${earliest[$how]%% *}" ]; then earliest[$how]="$frame $picture"; fi
done <scripts/readme-picture.sh
for how in "${!earliest[@]}"; do pictures+=("${earliest[$how]#* }"); done
[ ${#pictures[@]} -gt 0 ] || fail "readme-picture.sh: no picture found"

# The fenced shell blocks' commands, one a line.
mapfile -t commands < <(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside && NF && $1 !~ /^#/' README.md)
[ ${#commands[@]} -gt 0 ] || fail "has no fenced shell command"
n=0
played_once=0
for command in "${commands[@]}"; do
  case $command in *scripts/test.sh*) echo "README: left to CI itself: $command"; continue ;; esac
  if [[ $command =~ play-level\.sh\ +([^ ]+)\ +([^ ]+)\ +([0-9]+) ]]; then
    check_played "$command" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"
    # play-level.sh fails a run that gets its level ready with warnings or draws what cannot
    # be seen, as the LOADS_CLEAN and SEEN_CLEAN checks do: the check it plays must be both,
    # or the two verdicts differ.
    awk -v l="${BASH_REMATCH[1]}" -v p="${BASH_REMATCH[2]}" -v f="${BASH_REMATCH[3]}" \
      '$1 == l && $2 == p && $3 == f && $6 == "loads-clean,seen-clean" { found = 1 } END { exit !found }' "$checks" ||
      fail "plays with play-level.sh a level whose check's verdict is not play-level.sh's (LOADS_CLEAN and SEEN_CLEAN): $command"
    [ $played_once = 1 ] && continue
    played_once=1
  fi
  n=$((n + 1))
  run=$command
  if [[ $run == *readme-picture.sh* ]]; then
    run="$run ${pictures[*]}"
  fi
  # A few frames: an explicit count is cut, a play of the game without one gets one (the
  # last --frames given wins), and play-level.sh's count is its third argument.
  if [[ $run == *play-level.sh* ]]; then
    run=$(sed -E "s/(play-level\.sh +[^ ]+ +[^ ]+ +)[0-9]+/\1$frames/" <<<"$run")
  elif [[ $run == *run-game.sh* ]]; then
    run="$(sed -E "s/--frames=[0-9]+//" <<<"$run") --frames=$frames"
  fi
  run=$(sed -E "s#--shots=[^ ]+#--shots=$scratch/shots-$n#" <<<"$run")
  log="$scratch/command-$n.log"
  echo "README: running $run"
  if ! GAME_PICTURES="$scratch/pictures" bash -c "$run" >"$log" 2>&1; then
    fail "this command failed: $command (as run: $run)"
    tail -20 "$log"
  elif grep -qE ':[0-9]+:[0-9]+: warning: ' "$log"; then
    # The Release build these commands make (scripts/build-game.sh) warns nowhere either,
    # though it does not stop on a warning (the test build does).
    fail "this command's build warned: $command"
    grep -E -A3 ':[0-9]+:[0-9]+: warning: ' "$log" | head -20
  fi
done
if [ $failures -gt 0 ]; then
  echo "README: $failures problem(s)"
  exit 1
fi
echo "README: every named file is there, $n commands ran and every level played is a check's"
