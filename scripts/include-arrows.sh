#!/usr/bin/env bash
# The include arrows between top-level folders that run upwards: from a folder
# to one that stands higher in the layering, lowest first:
#   platform  device  shell  link  transfer config oem datalog history
#   operations  control  plot  gui cli sim  app
# (device/ is the data model, types and pure functions that the link fills in
# and the simulator shares). Each line: FROM -> TO, then the including files.
# --all prints every arrow between two folders, with its count.
#   scripts/include-arrows.sh [--all]
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A rank=([platform]=0 [device]=1 [shell]=2 [link]=3 [transfer]=4 [config]=4 [oem]=4 [datalog]=4
  [history]=4 [operations]=5 [control]=6 [plot]=7 [gui]=8 [cli]=8 [sim]=8 [app]=9)
all=${1:-}
grep -rHoE '^#include "[a-z]+/' --include='*.h' --include='*.cpp' "${!rank[@]}" |
  sed -E 's|^(([a-z]+)/[^:]*):#include "([a-z]+)/$|\2 \3 \1|' | sort -u |
  while read -r from to file; do
    [ "$from" = "$to" ] && continue
    if [ "$all" = --all ]; then echo "$from -> $to"; continue; fi
    [ -n "${rank[$to]:-}" ] && [ "${rank[$to]}" -gt "${rank[$from]}" ] && echo "$from -> $to $file"
  done |
  if [ "$all" = --all ]; then sort | uniq -c; else
    awk '{k = $1 " -> " $3; f[k] = f[k] " " $4} END {for (k in f) print k ":" f[k]}' | sort
  fi
