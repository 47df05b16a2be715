#!/usr/bin/env bash
# Builds the game, the sample disc, the save-memory tool and the picture packer in a Release build folder
# (GAME_BUILD, default build/game), installing what the build needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${GAME_BUILD:-build/game}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAME_TESTS=OFF >/dev/null
cmake --build "$build" --target game disc make_save_flash pack_picture
