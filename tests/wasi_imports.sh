#!/usr/bin/env bash
# Checks the WebAssembly module's imports and exports. It is a WASI command that exports only its
# memory and _start, and imports from the runtime only what the C start-up and printf need to write
# to stdout. A module can do nothing it does not import, so under any runtime it has no arguments,
# environment, clock, random bytes or files, and cannot read stdin.
#
# usage: wasi_imports.sh WASM_OBJDUMP MODULE REFERENCE
# WASM_OBJDUMP is wabt's wasm-objdump; REFERENCE is the module of the same two printf calls
# straight from main, built like the program (tests/programs/reference.c).

. "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 WASM_OBJDUMP MODULE REFERENCE" >&2; exit 2; }
objdump=$1 module=$2 reference=$3

# read_off MODULE: the module's imports ("module.name", a line each) into $imports and its exports'
# names into $exports, from wasm-objdump -x. When the tool fails or finds neither, that is the
# suite's one case, and it ends there: every other case would pass on nothing.
read_off() {
  local details status=0
  details=$("$objdump" -x "$1" 2>"$said") || status=$?
  imports=$(awk '/^[A-Z][a-z]*\[[0-9]+\]:$/ { in_imports = /^Import/; next }
    in_imports && / <- / { sub(/.* <- /, ""); print }' <<<"$details")
  exports=$(awk '/^[A-Z][a-z]*\[[0-9]+\]:$/ { in_exports = /^Export/; next }
    in_exports && / -> "/ { sub(/.* -> "/, ""); sub(/"$/, ""); print }' <<<"$details")
  if [ "$status" -ne 0 ] || [ -z "$imports" ] || [ -z "$exports" ]; then
    report "wasm-objdump reads the imports and exports of $1" \
      "$objdump -x $1 exited with status $status, finding imports '$(one_line "$imports")'" \
      "and exports '$(one_line "$exports")'; it said: '$(one_line "$(cat "$said")")'"
    finish
    exit
  fi
}
read_off "$reference"
reference_imports=$imports
read_off "$module"

# What wasi-libc's start-up, stdout and exit bring for the reference's two printf calls, and no
# more: its first write asks whether fd 1 is a terminal (fd_fdstat_get) and writes (fd_write),
# and the stream holds its seek and close, which exit's flush may call (fd_seek, fd_close).
wasi=wasi_snapshot_preview1
among 'imports from WASI nothing but what the reference imports' "$imports" "$reference_imports"
matches 'writes through WASI fd_write' "$imports" "^$wasi\\.fd_write\$"

# What each family of WASI calls would let it do, which the program never does.
while read -r family sentence; do
  equals "$sentence" "$(grep -E "\\.$family" <<<"$imports" | tr '\n' ' ')" ''
done <<'EOF_FAMILIES'
args_       ignores its arguments: imports no args_*
environ_    never reads the environment: imports no environ_*
clock_      reads no clock: imports no clock_*
random_get  asks for no random bytes: imports no random_get
path_       opens no file: imports no path_*
fd_read     reads nothing, from standard input or anywhere: imports no fd_read
EOF_FAMILIES

only 'exports nothing but its memory and _start, as a WASI command does' "$exports" '^(memory|_start)$'
matches 'exports _start, where a WASI command starts' "$exports" '^_start$'

finish
