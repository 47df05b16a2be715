#!/usr/bin/env bash
# Keeps the README honest: every picture and link it names exists, and every command of its
# fenced shell blocks runs and ends with status 0, without a compiler warning. The test
# command itself (scripts/test.sh, in any of its forms) is left out: it is what runs this. A
# command that plays the game is cut to a few frames, and pictures go to a scratch folder
# instead of the checkout's docs/.
#   bash cmake/CheckReadme.sh <source root> <scratch folder>
set -uo pipefail
root=$1
scratch=$2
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

# The fenced shell blocks' commands, one a line.
mapfile -t commands < <(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside && NF && $1 !~ /^#/' README.md)
[ ${#commands[@]} -gt 0 ] || fail "has no fenced shell command"
n=0
for command in "${commands[@]}"; do
  case $command in *scripts/test.sh*) echo "README: left to CI itself: $command"; continue ;; esac
  n=$((n + 1))
  run=$command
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
echo "README: every named file is there and all $n commands ran"
