#!/usr/bin/env bash
# Remakes the golden pictures and traces of the tests on purpose, after a change that
# rightly changes what the game draws: builds the test build (as scripts/test.sh does) and
# runs the tests that compare with goldens with GAME_UPDATE_GOLDEN=1, which rewrites their
# files under tests/. Look at the new pictures before committing them.
#   bash scripts/remake-goldens.sh            every golden
#   bash scripts/remake-goldens.sh SampleLevel  the tests whose names contain the word
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${GAME_TEST_BUILD:-build/test}
jobs=${GAME_JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
      -DGAME_SANITIZE=ON -DGAME_WERROR=ON -DGAME_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
filter="*${1:-}*"
# The suites whose tests compare with files kept under tests/.
for suite in sdk platform frame game; do
  GAME_UPDATE_GOLDEN=1 "$build/tests/test_$suite" --gtest_filter="$filter" --gtest_brief=1
done
git status --short -- tests
