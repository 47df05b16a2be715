#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, warnings as
# errors, and runs every test suite (the fuzz corpora replay as tests too).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${GAME_TEST_BUILD:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DGAME_SANITIZE=ON -DGAME_WERROR=ON -DGAME_TESTS=ON >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Each suite runs its tests twice in one process, in a shuffled order: a test that needs
# another one's leftovers fails, and tests/HeapCheck.cpp checks the second run's heap
# blocks. The seed is printed so that a failing order can be run again.
seed=${GAME_TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}
echo "Tests shuffled with seed $seed (GAME_TEST_SEED=$seed bash scripts/test.sh runs this order again)"
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed GTEST_REPEAT=2
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
