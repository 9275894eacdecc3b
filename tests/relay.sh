# Runs a Windows program under Wine with its log of calls into Windows' DLLs (WINEDEBUG=+relay).
# windows_writes.sh and windows_calls.sh source it after lib.sh, with $wine set. The Wine server
# and its services are already up, started without the log. Processes the program starts (Wine's
# console host) log to the same file; +pid tells them apart. The program's process is the one
# that loads its image (+loaddll), which also says where the image is: a call whose return address
# is inside the image was made by the program itself, not by a DLL on its behalf.

log=$scratch/relay

# Where the program ($image) writes its standard output, and what its standard input is: a
# terminal for both, or a file or a pipe, with standard input a pipe that holds bytes already, so
# that a read would show.
on_console() {
  SHELL=$BASH timeout 60 \
    script -qec "$(printf '%q ' "$wine" "$image") 2>$(printf %q "$log")" /dev/null >/dev/null
}
into_file() { stdin_holds $'input\n' timeout 60 "$wine" "$image" >"$scratch/file" 2>"$log"; }
into_pipe() { stdin_holds $'input\n' timeout 60 "$wine" "$image" 2>"$log" | cat >/dev/null; return "${PIPESTATUS[0]}"; }

# relayed IMAGE HOW: runs the Windows program IMAGE as HOW says, with the log, and sets $pid to
# its process and $base and $end to the addresses of its image. What Wine said of its own goes to
# standard error. Returns the program's exit status, or 1 when the log does not say where the
# image was loaded or holds no call of its process: a log that shows nothing proves nothing.
relayed() {
  local status=0 loaded header size name
  image=$1 pid='' base=0 end=0
  name=$(basename "$image")
  WINEDEBUG=+pid,+relay,+loaddll "$2" || status=$?
  loaded=$(grep -F "loaddll:build_module Loaded L\"" "$log" | grep -m1 -F "\\$name\" at ")
  pid=${loaded%%:*}
  base=$(sed 's/.* at \([0-9A-Fa-f]*\):.*/\1/' <<<"$loaded")
  # The image's size, SizeOfImage: 56 bytes into the optional header, which follows the 4-byte
  # signature and the 20-byte file header at e_lfanew (0x3c).
  header=$(od -An -tu4 -j60 -N4 "$image" | tr -d ' ')
  size=$(od -An -tu4 -j$((header + 24 + 56)) -N4 "$image" | tr -d ' ')
  grep -E "$wine_says" "$log" >&2
  if [ -z "$pid" ] || [ -z "$base" ] || [ -z "$size" ]; then
    echo "Wine's log ($(wc -l <"$log") lines) does not say where it loaded $name" >&2
    return 1
  fi
  base=$((16#$base))
  end=$((base + size))
  if [ -z "$(own_calls)" ]; then
    echo "Wine's log ($(wc -l <"$log") lines) shows no call of $name's process ($pid)" >&2
    return 1
  fi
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

# image_calls: the calls that the program made from its own image, without their return
# addresses, each number in them that may be an address written as <address>: where the image,
# its heap and its stack lie is no part of what it asks. Windows maps nothing below 64 KiB, so a
# smaller number is a size, a flag or a handle, which the same start gives every program alike.
image_calls() {
  own_calls | awk -v base="$base" -v end="$end" '
    function hex(s,   n, i) {
      n = 0
      for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(tolower(s), i, 1)) - 1
      return n
    }
    match($0, / ret=[0-9a-fA-F]+$/) {
      ret = hex(substr($0, RSTART + 5))
      if (ret < base || ret >= end) next
      call = substr($0, 1, RSTART - 1)
      out = ""
      while (call != "") {
        if (match(call, /^L?"([^"\\]|\\.)*"/)) {
          out = out substr(call, 1, RLENGTH)
        } else if (match(call, /^[0-9a-fA-F]+/) && out ~ /[(,]$/) {
          out = out (hex(substr(call, 1, RLENGTH)) >= 65536 ? "<address>" : substr(call, 1, RLENGTH))
        } else {
          RLENGTH = 1
          out = out substr(call, 1, 1)
        }
        call = substr(call, RLENGTH + 1)
      }
      print out
    }'
}
