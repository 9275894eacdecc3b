#!/usr/bin/env bash
# The greeting routines on their own, through a driver that calls them in the order its
# arguments name: each writes its own text, exactly, every time it is called, and nothing else.
#
# usage: routines.sh [RUNNER...] DRIVER

. "$(dirname "$0")/lib.sh"

[ $# -gt 0 ] || { echo "usage: $0 [RUNNER...] DRIVER" >&2; exit 2; }
driver=("$@")

calls() { "${driver[@]}" "$@" >"$out" 2>"$err"; }

# calls                 | writes
while IFS='|' read -r order writes; do
  read -ra order <<<"$order"
  writes=${writes# }
  expect "${order[*]:-nothing called} writes '$writes'" "$writes" calls "${order[@]}"
done <<'EOF_CASES'
                        |
print                   | Hello World!
print1                  | Hello Vorn!
print print1            | Hello World!Hello Vorn!
print1 print            | Hello Vorn!Hello World!
print print             | Hello World!Hello World!
print1 print1           | Hello Vorn!Hello Vorn!
print print1 print print1 | Hello World!Hello Vorn!Hello World!Hello Vorn!
EOF_CASES

finish
