#!/usr/bin/env bash
# The WebAssembly module under one WASI runtime: whatever its arguments, wherever its standard
# output goes and whatever its standard input is, it writes exactly the greeting to standard
# output, nothing to standard error, and exits with status 0, leaving standard input unread. A case
# that the runtime itself cannot pass is skipped for that runtime alone, saying what it does.
#
# usage: wasi_runtime.sh node NODE MODULE
#        wasi_runtime.sh wasmer|jco NODE MODULE NODE_MODULES PACKAGE@VERSION
#   node    Node.js's own node:wasi (cmake/runners/wasi/node.mjs)
#   wasmer  npm's @wasmer/wasi, which collects the module's output for its host to write
#           (cmake/runners/wasi/wasmer.mjs)
#   jco     npm's @bytecodealliance/jco: `jco new` wraps the module as a WASI 0.2 command
#           component, which `jco run` runs on npm's @bytecodealliance/preview2-shim
#   NODE_MODULES     where npm installed PACKAGE: the tests never fetch it (.ci/install has
#                    cmake/npm-cache.sh fetch it, which `--where` says where)
#   PACKAGE@VERSION  the package and its version, as cmake/runners/wasi/package.json pins it

. "$(dirname "$0")/lib.sh"

usage() {
  echo "usage: $0 node NODE MODULE | $0 wasmer|jco NODE MODULE NODE_MODULES PACKAGE@VERSION" >&2
  exit 2
}
[ $# -ge 3 ] || usage
runtime=$1 node=$2 module=$3
hosts=$(dirname "$0")/../cmake/runners/wasi

# What a runtime itself fails, by the case's key: what it does, and what it says on stderr when it
# does. Where it says so, the case is skipped for that runtime alone, naming why; where it does not,
# the case runs as for every other runtime.
declare -A fails_itself=(
  [jco:full]="jco's preview2-shim leaves the ENOSPC of its write to stdout unhandled, and jco run exits 1 with the stack trace"
)
declare -A says=(
  [jco:full]='^Error: ENOSPC: no space left on device, write$'
)

# installed PACKAGE@VERSION: the package is where npm put it, at the pinned version; or the suite
# ends here, saying how to fetch it.
installed() {
  local package=${1%@*} version=${1##*@} manifest found
  manifest=$modules/$package/package.json
  if [ ! -f "$manifest" ]; then
    report "npm's $package $version is installed in $modules" \
      "$manifest: not there; the tests fetch nothing: .ci/install fetches there what cmake/runners/wasi/package-lock.json pins"
    finish
    exit
  fi
  found=$("$node" -p 'require(process.argv[1]).version' "$manifest" 2>&1)
  equals "npm's $package in $modules is the pinned version" "$found" "$version"
}

case $runtime in
node)
  [ $# -eq 3 ] || usage
  program=("$node" --no-warnings "$hosts/node.mjs" "$module")
  ;;
wasmer)
  [ $# -eq 5 ] || usage
  modules=$4
  installed "$5"
  program=("$node" "$hosts/wasmer.mjs" "$modules" "$module")
  ;;
jco)
  [ $# -eq 5 ] || usage
  modules=$4
  installed "$5"
  jco=$modules/@bytecodealliance/jco/src/jco.js
  component=$scratch/hello.component.wasm
  succeeds 'jco wraps the module as a WASI command component' \
    "$node" "$jco" new "$module" --wasi-command -o "$component"
  [ -s "$component" ] || { finish; exit; }
  program=("$node" "$jco" run "$component")
  ;;
*) usage ;;
esac

# What standard input is. Standard output goes to a file.
from_closed() { to_file "$@" <&-; }

# A pipe that holds bytes typed ahead and stays open while the program runs; what is still in it
# afterwards is left in $scratch/unread. Not lib.sh's stdin_holds, whose one descriptor reads and
# writes the pipe: here a writer of its own is closed after the run, so that what is left can be
# read to its end.
typed_ahead='typed ahead'$'\n'
from_typed_ahead() {
  local fifo=$scratch/fifo both reader writer status=0
  mkfifo "$fifo"
  exec {both}<>"$fifo"
  exec {reader}<"$fifo" {writer}>"$fifo" {both}<&-
  printf '%s' "$typed_ahead" >&"$writer"
  to_file "$@" <&"$reader" || status=$?
  exec {writer}>&-
  timeout "$limit" cat <&"$reader" >"$scratch/unread"
  exec {reader}<&-
  rm -f "$fifo"
  return "$status"
}

# check KEY SENTENCE STDOUT COMMAND...: the case, unless the runtime itself fails it.
check() {
  local key=$runtime:$1
  shift
  if [ -n "${fails_itself[$key]+set}" ] && ! "${@:3}" && grep -qE "${says[$key]}" "$err"; then
    skip "$1" "${fails_itself[$key]}"
  else
    expect "$@"
  fi
}

check file     'writes the greeting to a regular file'            "$greeting" to_file
check pipe     'writes the greeting into a pipe'                  "$greeting" to_pipe
# On a terminal (lib.sh's to_terminal), node:wasi finds stdin non-blocking, so that a read of it
# fails at once (EAGAIN) rather than waiting, and @wasmer/wasi gives the module an empty stdin of
# its own: under those two, the case shows what is written, and wasi_imports that nothing can be
# read.
if command -v script >/dev/null; then
  check terminal 'writes the greeting to a terminal, without reading it' "$greeting" to_terminal
else
  skip 'writes the greeting to a terminal, without reading it' 'no script(1) to open one'
fi
check full     'succeeds silently when stdout is a full device'   '' to_full

check closed   'ends without reading a closed stdin'              "$greeting" from_closed
check typed    'ends without reading the bytes waiting on stdin'  "$greeting" from_typed_ahead
printf '%s' "$typed_ahead" >"$scratch/typed"
equals 'leaves the bytes waiting on stdin unread' "$(show "$scratch/unread")" "$(show "$scratch/typed")"

# ignores WHAT ARG...: the same greeting whatever the arguments.
ignores() { local what=$1; shift; check arguments "ignores $what" "$greeting" to_file "$@"; }
ignores 'an empty argument'                ''
ignores 'options'                          -h --help --version -v -- -
ignores 'printf conversions'               '%s' '%n%n%n' '%d%x%p' '%%' '%1000000d'
ignores 'arguments with spaces and quotes' 'two words' "it's" '"quoted"' '\'
ignores 'non-ASCII and control bytes'      $'gr\xc3\xbc\xc3\x9fe' $'\xff\xfe\x80' $'tab\there' $'line\nbreak'

finish
