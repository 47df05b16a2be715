# Sourced by the scripts that play a level by hand or for a page's examples; the level checks
# give the same verdict from CMake (cmake/PlayLevel.cmake).
# level_verdict <source root> <status> <output folder> <what>: the verdict every level check
# gives a run whose stdout.txt and stderr.txt are in the output folder (kept there as
# verdict.txt); the reason, if it fails, on stdout, and a status other than 0.
level_verdict() {
  if ! cmake -DSTATUS="$2" -DOUT_FILE="$3/stdout.txt" -DERR_FILE="$3/stderr.txt" -DWHAT="$4" \
       -DLOADS_CLEAN=ON -DSEEN_CLEAN=ON -P "$1/cmake/PlayLevel.cmake" 2>"$3/verdict.txt"; then
    # The reason; cmake's own error after it only sets the status.
    sed '/^CMake Error/,$d' "$3/verdict.txt"
    return 1
  fi
}
