#!/usr/bin/env bash
# The census of the level checks' runs, by hand, after ctest has run them (ctest -R game_):
# over every run's closing report (the played.txt each check leaves in its output folder),
# for each actor class the registry can create, the actors its factory made and those of
# them that acted (attacked, fired, blew, moved, spawned, triggered), most made first; a
# class none of whose actors acted is marked idle, one never made "never made". Random play
# (the monkey runs) leaves no report and is not counted.
#   cmake/ActorCensus.sh <build folder>
set -euo pipefail
build=${1:?usage: ActorCensus.sh <build folder>}
mapfile -t reports < <(find "$build" -name played.txt -not -path '*/monkey/*' | sort)
if [ ${#reports[@]} -eq 0 ]; then
  echo "no closing reports under $build: run the level checks first (ctest -R game_)" >&2
  exit 1
fi
echo "runs: ${#reports[@]}"
cat "${reports[@]}" | awk '
  $1 == "Class" && $3 == "created" && $5 == "acted" { made[$2] += $4; acted[$2] += $6 }
  END {
    printf "%-36s %8s %8s\n", "class", "created", "acted"
    for (c in made)
      printf "%-36s %8d %8d%s\n", c, made[c], acted[c], made[c] == 0 ? "  never made" : acted[c] == 0 ? "  idle" : ""
  }' | { read -r header; echo "$header"; sort -k2,2nr -k1,1; }
