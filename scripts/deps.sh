#!/usr/bin/env bash
# Installs the Debian packages the build needs, where they are missing.
set -euo pipefail
need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg -s "$1" >/dev/null 2>&1; }
have_cmd cmake || need+=(cmake)
have_cmd ninja || need+=(ninja-build)
have_cmd g++ || need+=(g++)
# The test build has clang read every source g++ compiles too (GAME_CLANG_CHECK) and compile the
# test files (GAME_TEST_CLANG).
have_cmd clang++ || need+=(clang)
# The build uses ccache whenever it is there; a clone in any folder reuses its cache.
have_cmd ccache || need+=(ccache)
# The programs link with lld where it is there (about half the default linker's time).
have_cmd ld.lld || need+=(lld)
have_pkg libgtest-dev || need+=(libgtest-dev)
have_pkg libgmock-dev || need+=(libgmock-dev)
# The test build's clang reading covers the benchmarks too, which include Google Benchmark.
have_pkg libbenchmark-dev || need+=(libbenchmark-dev)
have_pkg zlib1g-dev || need+=(zlib1g-dev)
have_pkg libpng-dev || need+=(libpng-dev)
# The fonts are rasterised at build time from DejaVu Sans through FreeType (the game itself
# links no FreeType).
have_pkg libfreetype-dev || need+=(libfreetype-dev)
have_pkg fonts-dejavu-core || need+=(fonts-dejavu-core)
# The benchmarks' peers: Bullet, mimalloc, a JSON parser, Lua, libccd, Mesa's software
# rasteriser (OSMesa), Eigen, Abseil, libdeflate, ICU, Boost (with Boost.Graph and Boost.MSM) and
# Clipper run beside our code.
if [ "${GAME_BENCH:-0}" = 1 ]; then
  for pkg in libbullet-dev libmimalloc-dev rapidjson-dev liblua5.4-dev libccd-dev libosmesa6-dev \
             libeigen3-dev libabsl-dev libdeflate-dev libicu-dev libboost-dev libboost-graph-dev libpolyclipping-dev \
             librecast-dev; do
    have_pkg "$pkg" || need+=("$pkg")
  done
fi
if [ "${#need[@]}" -gt 0 ]; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq "${need[@]}"
fi
