#!/usr/bin/env bash
# A save the host will not let the game change still loads: reading asks for read access
# alone. The run's save file is bound read-only over itself in a mount namespace of the
# run's own (root's, or else a user namespace's); where neither can be made the check is
# skipped (status 77). The start-up load must say nothing of a failure, the host must have
# been asked for no change, and the file must be as it was.
#   CheckReadOnlySave.sh <game> <make_save_flash> <disc> <output folder>
set -euo pipefail
game=$1
saveFlash=$2
disc=$3
output=$4
rm -rf "$output"
mkdir -p "$output/out"
"$saveFlash" "$output/nand" 0 3 2 >/dev/null
save=$output/nand/title/00010000/47414d45/data/GAME7.SAV
before=$(sha256sum "$save")

if unshare -m true 2>/dev/null; then
  namespace=(unshare -m)
elif unshare -rm true 2>/dev/null; then
  namespace=(unshare -rm)
else
  echo "skipped: no mount namespace can be made here to hold a read-only save"
  exit 77
fi
# Inside: the file read-only, then the run.
readOnlyRun='mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
status=0
"${namespace[@]}" bash -c "$readOnlyRun" read-only-run "$save" "$game" --disc="$disc" --frames=120 --clock=manual \
  --nand="$output/nand" --output="$output/out" >"$output/run.txt" 2>&1 || status=$?

fail() {
  echo "$1"
  cat "$output/run.txt"
  exit 1
}
[ $status = 0 ] || fail "the run ended with status $status"
grep -q "Presented 120 frames" "$output/run.txt" || fail "the run did not present its frames"
if grep -E "Load failed|NAND: the host refused" "$output/run.txt"; then
  fail "the read-only save was not read as it is"
fi
[ "$(sha256sum "$save")" = "$before" ] || fail "the save file changed"
echo "the read-only save loaded"
