#!/usr/bin/env bash
# Compiles a test file with clang where CMake set the compile up for g++ (GAME_TEST_CLANG).
#   TestCompiler.sh <clang++> [launcher...] -- <g++> <arguments...>
# The launcher (the compiler cache) runs clang; g++'s own options are left out and the
# sanitizer settings the project gives clang elsewhere are added.
# g++ reads the same file beside it, making no code, with the same warnings: it warns where
# clang does not (a bare assertion under an if, whose macro hides an else), and the
# ThreadSanitizer build compiles the test files with g++. The reading goes through the
# launcher as well, so an unchanged file is read once.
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
gxx=$2
shift 2
args=()
reading=()
sanitized=0
skip=0
for arg in "$@"; do
  # What clang writes (the object, its dependencies) is left out of the reading, which writes nothing.
  if [ $skip = 1 ]; then
    skip=0
  else
    case $arg in
      -o|-MF|-MT|-MQ) skip=1 ;;
      -MD|-MMD) ;;
      *) reading+=("$arg") ;;
    esac
  fi
  case $arg in
    -Wno-subobject-linkage) ;;  # g++'s alone: unity batches
    -fsanitize=*) sanitized=1; args+=("$arg") ;;
    *) args+=("$arg") ;;
  esac
done
# Global new returns null when nothing fits (callers check, -fcheck-new).
if [ $sanitized = 1 ]; then args+=(-fno-sanitize=returns-nonnull-attribute); fi
"${launcher[@]}" "$gxx" -fsyntax-only "${reading[@]}" &
read_by_gxx=$!
status=0
"${launcher[@]}" "$clang" "${args[@]}" || status=$?
wait $read_by_gxx || status=$?
exit $status
