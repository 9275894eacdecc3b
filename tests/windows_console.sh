#!/usr/bin/env bash
# Checks that hello.exe leaves the console as it found it. In a console on a terminal, cmd.exe
# runs a batch file that shows the console's code pages and modes (console_state.exe), runs
# hello.exe, which writes to that console, and shows them again: they must be the same.
#
# usage: windows_console.sh WINE PROGRAM CONSOLE_STATE

. "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 WINE PROGRAM CONSOLE_STATE" >&2; exit 2; }
wine=$1
command -v script >/dev/null || { skip "leaves the console's code pages and modes as they were" 'no script(1)'; finish; exit; }
# Both folders go on PATH through WINEPATH, which Wine decodes as UTF-8. cmd reads a batch file in
# the OEM code page, which would garble a folder name with non-ASCII letters.
path=${WINEPATH-}
for file in "$3" "$2"; do
  path="$("$wine" winepath -w "$(cd "$(dirname "$file")" && pwd)")${path:+;$path}" || exit 1
done
state=${3##*/}
state=${state%.exe}

dir=$scratch/cmd
mkdir "$dir"
printf '@echo off\r\n%s >before.txt\r\nhello\r\n%s >after.txt\r\n' "$state" "$state" >"$dir/case.bat"
status=0
(cd "$dir" && export WINEPATH="$path" && SHELL=$BASH timeout 60 script -qec "$(printf '%q ' "$wine" cmd /c case.bat)" /dev/null) \
  >"$scratch/screen" 2>&1 || status=$?
# shown FILE: what the batch file left in FILE, or, where it left nothing, how cmd ended and what
# the terminal showed, so that a failed case says why.
shown() {
  if [ -s "$dir/$1" ]; then
    tr -d '\r' <"$dir/$1"
  else
    echo "cmd left no $1: it ended with status $status, and the terminal showed: $(one_line "$(cat -v "$scratch/screen")")"
  fi
}
before=$(shown before.txt)
after=$(shown after.txt)

matches 'cmd shows the code pages and modes of its console' "$before" '^code pages: '
equals "hello.exe leaves the console's code pages and modes as they were" "$after" "$before"

finish
