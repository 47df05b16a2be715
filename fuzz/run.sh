#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60), starting from its seed corpus. New inputs go to a scratch corpus beside
# the build, so the committed seeds stay small; crashes are written to the build folder.
# The engine is built with coverage instrumentation (fuzzer-no-link) as well as the
# targets, so the fuzzer is guided by the branches of the code under test.
#   fuzz/run.sh [seconds] [target-name-pattern] [parallel runs, default 1]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
pattern=${2:-}
jobs=${3:-1}
build=${GAME_FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
      -DGAME_SANITIZE=ON -DGAME_FUZZ=ON -DGAME_TESTS=ON >/dev/null
cmake --build "$build" --target fuzz_all
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One target: its log and crash inputs go beside the build; the last line of the log is
# libFuzzer's summary (or the fault it found). The engine's own reports (stdout) are dropped.
run_one() {
  local binary=$1 name=$2
  local scratch="$build/fuzz-corpus/$name" log="$build/fuzz-crashes/$name.log"
  mkdir -p "$scratch" "$build/fuzz-crashes/$name"
  if "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1 \
       -artifact_prefix="$build/fuzz-crashes/$name/" "$scratch" "fuzz/corpus/$name" 2>"$log"; then
    echo "== $name ran ${seconds}s: $(tail -n 1 "$log")"
  else
    echo "!! $name failed; see $log"
    return 1
  fi
}
status=0
running=0
for binary in "$build"/fuzz/fuzz_*; do
  name=$(basename "$binary")
  name=${name#fuzz_}
  [[ -n "$pattern" && "$name" != *$pattern* ]] && continue
  if (( running >= jobs )); then
    wait -n || status=1
    running=$((running - 1))
  fi
  run_one "$binary" "$name" &
  running=$((running + 1))
done
while (( running > 0 )); do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
