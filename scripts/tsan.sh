#!/usr/bin/env bash
# Builds everything with ThreadSanitizer (no other sanitizer can run beside it) and runs
# every test suite; a reported race fails its test.
#   scripts/tsan.sh [ctest arguments...]   e.g. -R platform
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${GAME_TSAN_BUILD:-build/tsan}
jobs=${GAME_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DGAME_TSAN=ON -DGAME_WERROR=ON -DGAME_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
# A death test forks the threaded test program and its child starts threads of its own:
# ThreadSanitizer would end that child before it reaches what the test waits for.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:die_after_fork=0}
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
