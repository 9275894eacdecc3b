#!/usr/bin/env bash
# Runs the program from a batch file under Wine's cmd.exe, the way a Windows user starts it:
# stdout redirected to a file, to NUL and into a pipe that a Windows program reads, stderr to a
# file, and arguments full of cmd's metacharacters. Each time: the same 23 bytes, nothing on
# stderr and %ERRORLEVEL% 0.
#
# usage: cmd.sh WINE PROGRAM

. "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 WINE PROGRAM" >&2; exit 2; }
wine=$1
under_wine=yes
program_dir=$(cd "$(dirname "$2")" && pwd)

# in_cmd LINE: runs LINE in a batch file, in a fresh folder, with $program_dir first on PATH.
# Leaves out.txt in $out and err.txt, with anything cmd itself said, in $err, and returns
# %ERRORLEVEL% as cmd had it after LINE.
# The folder goes on PATH through WINEPATH, which Wine decodes as UTF-8. cmd reads a batch file in
# the OEM code page, so a folder name with non-ASCII letters would not survive in the file.
in_cmd() {
  local dir=$scratch/cmd status windows_dir
  rm -rf "$dir" && mkdir "$dir"
  windows_dir=$("$wine" winepath -w "$program_dir") || return 1
  printf '@echo off\r\n%s\r\n>status.txt echo %%ERRORLEVEL%%\r\n' "$1" >"$dir/case.bat"
  (cd "$dir" && WINEPATH="$windows_dir${WINEPATH:+;$WINEPATH}" timeout 60 "$wine" cmd /c case.bat) >"$err" 2>&1
  [ ! -f "$dir/out.txt" ] || cp "$dir/out.txt" "$out"
  [ ! -f "$dir/err.txt" ] || cat "$dir/err.txt" >>"$err"
  status=$(tr -d '\r\n' <"$dir/status.txt" 2>/dev/null)
  if [[ $status =~ ^[0-9]+$ ]] && ((status < 256)); then
    return "$status"
  fi
  echo "%ERRORLEVEL% was '$status'" >>"$err"
  return 1
}

# what reaches out.txt | what a user types (% doubled, as in any batch file)
while IFS='|' read -r writes line; do
  writes=${writes%"${writes##*[! ]}"}
  line=${line# }
  [ "$writes" != greeting ] || writes=$greeting
  expect "cmd runs: $line" "$writes" in_cmd "$line"
done <<'EOF_CASES'
greeting | hello >out.txt 2>err.txt
greeting | hello.exe >out.txt 2>err.txt
         | hello >NUL 2>err.txt
greeting | hello 2>err.txt | more >out.txt
greeting | hello "a & b" ^& x^|y "<in>" ^^ "%%PATH%%" "" "two words" >out.txt 2>err.txt
greeting | hello /? -h --help >out.txt 2>err.txt
EOF_CASES

# A contributor's folder may have letters outside ASCII in its name.
program_dir=$scratch/résumé/日本語
mkdir -p "$program_dir"
cp "$2" "$program_dir/"
expect "cmd runs hello from a folder with non-ASCII letters in its name" "$greeting" in_cmd 'hello >out.txt 2>err.txt'

finish
