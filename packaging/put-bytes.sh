#!/bin/sh
# Writes bytes over a file's own, in place, at a byte offset: what CMake cannot do (it writes no
# byte such as 0) and what the packaging's scripts and the tests patch binary fields with. The
# bytes must lie within the file.
#
# usage: put-bytes.sh FILE OFFSET BYTE...
# Each BYTE is a number from 0 to 255, as printf reads one: 10, 0x0a or 012.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 FILE OFFSET BYTE..." >&2; exit 2; }
file=$1 offset=$2
shift 2
[ -f "$file" ] || { echo "$0: $file: no such file" >&2; exit 1; }
case $offset in
'' | *[!0-9]*) echo "$0: the offset $offset is no number of bytes" >&2; exit 2 ;;
esac
escapes=
for byte; do
  value=$(printf %d "$byte" 2>/dev/null) && [ "$value" -ge 0 ] && [ "$value" -le 255 ] ||
    { echo "$0: $byte is no byte" >&2; exit 2; }
  escapes=$escapes$(printf '\\%03o' "$value")
done
size=$(wc -c <"$file")
[ $((offset + $#)) -le "$size" ] ||
  { echo "$0: $# bytes at $offset would end past the end of $file, $size bytes" >&2; exit 1; }
printf "$escapes" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
