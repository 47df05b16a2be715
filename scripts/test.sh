#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as
# errors, and runs every test suite (the fuzz corpora replay as tests too).
# GAME_JOBS sets how many compiles and tests run at once (default: the usable cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${GAME_TEST_BUILD:-build/test}
jobs=${GAME_JOBS:-$(nproc)}
started=$(date +%s)
# Line tables are all the sanitizers' reports need (-g1): fuller debug information
# would only make every object larger and slower to write.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
      -DGAME_SANITIZE=ON -DGAME_WERROR=ON -DGAME_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
built=$(date +%s)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
ended=$(date +%s)
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
echo "== build $(minutes $((built - started))), tests $(minutes $((ended - built))), $jobs jobs"
exit $status
