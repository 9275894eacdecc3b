# Runs hello.exe under Wine with its log of calls into Windows' DLLs (WINEDEBUG=+relay), for the
# tests that read what the program asks of Windows; windows_writes.sh and windows_calls.sh source
# it after lib.sh, with $wine and $program set. The Wine server and its services are up already,
# started without the log; processes that the program starts (Wine's console host) log into the
# same file, and +pid tells them apart. The program's own process is the one that loads hello.exe
# (+loaddll), which also says where: a call whose return address lies in that image is one that
# the program made itself, rather than one that a DLL made for it.

log=$scratch/relay

# Where the program's standard output goes, and its standard input: a terminal for both, or a
# file or a pipe, with standard input a pipe that holds bytes already, so that a read would show.
on_console() {
  SHELL=$BASH timeout 60 \
    script -qec "$(printf '%q ' "$wine" "$program") 2>$(printf %q "$log")" /dev/null >/dev/null
}
given_input() {
  local fifo=$scratch/input input status=0
  mkfifo "$fifo"
  exec {input}<>"$fifo"
  echo input >&"$input"
  "$@" <&"$input" || status=$?
  exec {input}<&-
  rm -f "$fifo"
  return "$status"
}
into_file() { given_input timeout 60 "$wine" "$program" >"$scratch/file" 2>"$log"; }
into_pipe() { given_input timeout 60 "$wine" "$program" 2>"$log" | cat >/dev/null; return "${PIPESTATUS[0]}"; }

# relayed HOW: runs the program as HOW says, with the log, and sets $pid to its process and $base
# and $end to the addresses of its image. Returns the program's exit status.
relayed() {
  local status=0 loaded exe header size
  WINEDEBUG=+pid,+relay,+loaddll "$1" || status=$?
  loaded=$(grep -m1 'loaddll:build_module Loaded L".*\\hello\.exe" at ' "$log")
  pid=${loaded%%:*}
  base=$(sed 's/.* at \([0-9A-Fa-f]*\):.*/\1/' <<<"$loaded")
  # The image's size, SizeOfImage: 56 bytes into the optional header, which follows the 4-byte
  # signature and the 20-byte file header at e_lfanew (0x3c).
  header=$(od -An -tu4 -j60 -N4 "$program" | tr -d ' ')
  size=$(od -An -tu4 -j$((header + 24 + 56)) -N4 "$program" | tr -d ' ')
  if [ -z "$pid" ] || [ -z "$base" ] || [ -z "$size" ]; then
    echo "Wine's log does not say where it loaded hello.exe" >>"$err"
    return 1
  fi
  base=$((16#$base))
  end=$((base + size))
  # What Wine said of its own goes where the harness looks for it, apart from the program's output.
  grep -E "$wine_says" "$log" >>"$err"
  return "$status"
}

# own_calls: the calls that the program's process made, as the log has them (DLL.function and its
# arguments), with the return address of each, a line each.
own_calls() {
  awk -v pid="$pid" 'index($0, pid ":") == 1 && $0 ~ /:Call / {
      sub(/^[0-9a-f]+:[0-9a-f]+:Call /, "")
      print
    }' "$log"
}
