#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as
# errors, and runs every test suite (the fuzz corpora replay as tests too).
# GAME_JOBS sets how many compiles and tests run at once (default: the usable cores).
# GAME_CONFIGURE_ONLY=1 stops after the configure step (CI configures the clang command so).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${GAME_TEST_BUILD:-build/test}
jobs=${GAME_JOBS:-$(nproc)}
started=$(date +%s)
# Line tables are all the sanitizers' reports need (-g1): fuller debug information
# would only make every object larger and slower to write.
# With g++ clang reads every source g++ compiles as well (GAME_CLANG_CHECK), for the errors only
# clang reports, and compiles the test files (GAME_TEST_CLANG), in half g++'s time.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
      -DGAME_SANITIZE=ON -DGAME_WERROR=ON -DGAME_TESTS=ON -DGAME_CLANG_CHECK=ON -DGAME_TEST_CLANG=ON >/dev/null
if [ "${GAME_CONFIGURE_ONLY:-0}" = 1 ]; then
  echo "Configured $build"
  exit 0
fi
cmake --build "$build" -j "$jobs"
built=$(date +%s)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Each suite runs its tests twice in one process, in a shuffled order: a test that needs
# another one's leftovers fails, and tests/HeapCheck.cpp checks the second run's heap
# blocks. The seed is printed so that a failing order can be run again.
seed=${GAME_TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}
echo "Tests shuffled with seed $seed (GAME_TEST_SEED=$seed bash scripts/test.sh runs this order again)"
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed GTEST_REPEAT=2
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
ended=$(date +%s)
minutes() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
echo "== build $(minutes $((built - started))), tests $(minutes $((ended - built))), $jobs jobs, seed $seed"
exit $status
