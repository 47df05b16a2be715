#!/usr/bin/env bash
# Compiles a test file with clang where CMake set the compile up for g++ (GAME_TEST_CLANG).
#   TestCompiler.sh <clang++> [launcher...] -- <g++> <arguments...>
# The launcher (the compiler cache) runs clang; g++'s own options are left out and the
# sanitizer settings the project gives clang elsewhere are added.
set -euo pipefail
clang=$1
shift
launcher=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  launcher+=("$1")
  shift
done
if [ $# -lt 2 ]; then
  echo "TestCompiler.sh: expected -- and the compiler CMake named before the arguments" >&2
  exit 2
fi
shift 2
args=()
sanitized=0
for arg in "$@"; do
  case $arg in
    -Wno-subobject-linkage) ;;  # g++'s alone: unity batches
    -fsanitize=*) sanitized=1; args+=("$arg") ;;
    *) args+=("$arg") ;;
  esac
done
# Global new returns null when nothing fits (callers check, -fcheck-new).
if [ $sanitized = 1 ]; then args+=(-fno-sanitize=returns-nonnull-attribute); fi
exec "${launcher[@]}" "$clang" "${args[@]}"
