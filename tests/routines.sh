#!/usr/bin/env bash
# The greeting routines on their own, through a driver that calls them in the order its
# arguments name: each writes its own text, exactly, every time it is called, and nothing else.
#
# usage: routines.sh [RUNNER...] DRIVER

. "$(dirname "$0")/lib.sh"

[ $# -gt 0 ] || { echo "usage: $0 [RUNNER...] DRIVER" >&2; exit 2; }
driver=("$@")

calls() { "${driver[@]}" "$@" >"$out" 2>"$err"; }

# Each case calls the routines in the order given, and expects each one's text in that order.
while read -ra order; do
  writes=""
  for routine in "${order[@]}"; do
    text=${routine}_text
    writes+=${!text}
  done
  expect "${order[*]:-nothing called} writes '$writes'" "$writes" calls "${order[@]}"
done <<'EOF_CASES'

print
print1
print print1
print1 print
print print
print1 print1
print print1 print print1
EOF_CASES

finish
