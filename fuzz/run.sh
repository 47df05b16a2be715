#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds
# (default 60), starting from its seed corpus. New inputs go to a scratch corpus beside
# the build, so the committed seeds stay small; crashes are written to the build folder.
#   fuzz/run.sh [seconds] [target-name-pattern]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
pattern=${2:-}
build=${GAME_FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DGAME_SANITIZE=ON -DGAME_FUZZ=ON -DGAME_TESTS=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for binary in "$build"/fuzz/fuzz_*; do
  name=$(basename "$binary")
  name=${name#fuzz_}
  [[ -n "$pattern" && "$name" != *$pattern* ]] && continue
  scratch="$build/fuzz-corpus/$name"
  mkdir -p "$scratch" "$build/fuzz-crashes/$name"
  echo "== $name for ${seconds}s"
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/fuzz-crashes/$name/" "$scratch" "fuzz/corpus/$name" 2>"$build/fuzz-crashes/$name.log"; then
    echo "!! $name failed; see $build/fuzz-crashes/$name.log"
    status=1
  fi
  tail -n 1 "$build/fuzz-crashes/$name.log"
done
exit $status
