#!/usr/bin/env bash
# Checks that the README and the documents in doc/ and bench/ say only what holds in the tree.
#
# documents.sh SOURCE_DIR (the ctest check) reads them:
# - every link between them leads to a file that exists and to a heading that it has;
# - every path of the tree that they name (src/..., tests/..., .ci/..., ...) exists, and so does
#   every file name of a source kind (.sh, .cmake, .md, ...). Release files are named by the rule
#   hello-VERSION-..., never by one release's number, so that they stay true for the next release;
# - every fenced block is of a known kind, every command block parses, and there is one at least:
#     ```sh                  commands to run from the top of the tree
#     ```sh in: DIR          commands to run in DIR, a build's folder that an earlier block made
#     ```sh not-run: REASON  commands that cannot run here, and why
#     ```                    output
#   A command line may end in `# prints: TEXT`: it must print TEXT (a final line break aside).
# - the greeting's length and CMake's minimum version are those of the code, and building.md's
#   table of CPUs is the table of targets.
#
# documents.sh --run SOURCE_DIR (the CI leg `documents`) runs every sh block in SOURCE_DIR, in the
# order of the documents, each in a bash of its own that stops at its first failure. It runs after
# CI's other legs and uses what they built, so it builds nothing again: a block's line
# `cmake --workflow --preset P`, where P is a leg of .ci/run, is not run. Instead the check is that
# leg P runs exactly that command from the top of the tree, and the block goes on with build/P as
# the leg left it (it fails if build/P is not there).

. "$(dirname "$0")/lib.sh"

mode=tree
[ "${1-}" != --run ] || { mode=run; shift; }
[ $# -eq 1 ] || { echo "usage: $0 [--run] SOURCE_DIR" >&2; exit 2; }
cd "$1" || exit 2

shopt -s nullglob
documents=(README.md doc/*.md bench/README.md)

# blocks DOCUMENT: each fenced block of DOCUMENT in a file of its own in a new folder, and a line
# for each, "FILE LINE INFO", LINE the line of its opening fence; "FILE LINE unclosed" for a
# block that the document does not close.
blocks() {
  local dir
  dir=$(mktemp -d "$scratch/blocks.XXXXXX")
  awk -v dir="$dir" '
    /^```/ && !open { open = 1; file = dir "/" FNR; printf "" >file
                      print file, FNR, substr($0, 4); start = FNR; next }
    /^```/ && open  { open = 0; close(file); next }
    open            { print >file }
    END             { if (open) print file, start, "unclosed" }' "$1"
}
# commands FILE: the block's commands, without their comments, on one line, cut at 100 characters.
commands() {
  local line
  line=$(sed 's/[[:space:]]*#.*//; /^[[:space:]]*$/d' "$1" | sed ':a; N; $!ba; s/\n/; /g')
  [ ${#line} -le 100 ] || line="${line:0:100}..."
  printf '%s' "$line"
}

if [ "$mode" = run ]; then
  top=$(pwd -P)
  legs=$(bash .ci/run --list)
  # A cmake that notes the first workflow that it is asked to run, and where, then stops the leg
  # there: the leg's own command is seen without building anything.
  mkdir "$scratch/bin"
  printf '%s\n' '#!/bin/sh' \
    'if [ "$1" = --workflow ]; then echo "$(pwd -P) $*" >>"$HELLO_WORKFLOWS_SEEN"; exit 1; fi' \
    "exec $(printf %q "$(command -v cmake)") \"\$@\"" >"$scratch/bin/cmake"
  chmod +x "$scratch/bin/cmake"
  declare -A checked=()
  # leg_runs PLACE PRESET: the leg PRESET starts with `cmake --workflow --preset PRESET`, run
  # from the top of the tree.
  leg_runs() {
    local place=$1 preset=$2 seen=$scratch/seen-$2
    : >"$seen"
    PATH=$scratch/bin:$PATH HELLO_WORKFLOWS_SEEN=$seen bash .ci/run "$preset" >"$seen.log" 2>&1 </dev/null || true
    equals "$place: the leg $preset runs \`cmake --workflow --preset $preset\` from the top of the tree" \
      "$(head -n 1 "$seen")" "$top --workflow --preset $preset"
  }
  # script FILE PLACE INFO: the block as the script that runs it. Each `# prints: TEXT` is a check
  # of its own. In a block run from the top, a leg's workflow stands for the leg's build.
  script() {
    local line command text preset
    echo 'set -euo pipefail'
    while IFS= read -r line; do
      if [ "$3" = sh ] && [[ $line =~ ^cmake\ --workflow\ --preset\ ([A-Za-z0-9_-]+)([[:space:]]+#.*)?$ ]] &&
        grep -qxF "${BASH_REMATCH[1]}" <<<"$legs"; then
        preset=${BASH_REMATCH[1]}
        [ -n "${checked[$preset]-}" ] || { leg_runs "$2" "$preset" >&3; checked[$preset]=yes; }
        printf '[ -f build/%s/CMakeCache.txt ] || { echo "build/%s is not there: the CI leg %s builds it, run it first"; exit 1; }\n' \
          "$preset" "$preset" "$preset"
      elif [[ $line =~ ^(.*[^[:space:]])[[:space:]]+#\ prints:\ (.*)$ ]]; then
        command=${BASH_REMATCH[1]} text=${BASH_REMATCH[2]}
        printf 'printed=$(%s)\n' "$command"
        printf '[ "$printed" = %q ] || { printf "%%s printed '\''%%s'\'', where the document says '\''%%s'\''\\n" %q "$printed" %q; exit 1; }\n' \
          "$text" "$command" "$text"
      else
        printf '%s\n' "$line"
      fi
    done <"$1"
  }
  ran=0
  for document in "${documents[@]}"; do
    while read -r block line info; do
      case $info in
      sh | 'sh in: '?*)
        ran=$((ran + 1))
        script "$block" "$document:$line" "$info" 3>&1 >"$block.sh"
        where=$top
        [ "$info" = sh ] || where=$top/${info#sh in: }
        status=0
        (cd "$where" && bash "$block.sh") >"$block.log" 2>&1 </dev/null || status=$?
        if [ "$status" -eq 0 ]; then
          report "$document:$line runs: $(commands "$block")"
        else
          mapfile -t said < <(tail -n 40 "$block.log")
          [ ${#said[@]} -gt 0 ] || said=('(nothing)')
          report "$document:$line runs: $(commands "$block")" "it failed with status $status, saying:" "${said[@]}"
        fi
        ;;
      'sh not-run: '*) skip "$document:$line: $(commands "$block")" "${info#sh not-run: }" ;;
      esac
    done < <(blocks "$document")
  done
  [ "$ran" -gt 0 ] || report "the documents' commands run" "no block of theirs is fenced sh"
  finish
  exit
fi

rooted='^(src|tests|cmake|packaging|doc|bench|\.ci)/'
kinds='\.(sh|cmake|json|md|cpp|h|c|S|in|wxs|py)$'
artefacts='^hello(-vorn_|-)VERSION' # a release's files, named by the rule
names=$(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|.*/||' | LC_ALL=C sort -u)

# anchors FILE: the anchors of FILE's headings, as GitHub makes them.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)/\1/p' "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# broken DOCUMENT: a line for each link or name in DOCUMENT that leads nowhere.
broken() {
  local document=$1 dir target file anchor word
  dir=$(dirname "$document")
  # Links: [text](target), but for the web's.
  grep -o '\]([^)]*)' "$document" | sed 's/^](//; s/)$//' | grep -vE '^(https?|mailto):' |
    while read -r target; do
      file=${target%%#*}
      anchor=${target#"$file"}
      anchor=${anchor#\#}
      [ -n "$file" ] && file=$dir/$file || file=$document
      if [ ! -e "$file" ]; then
        echo "link $target: no $file"
      elif [ -n "$anchor" ] && ! anchors "$file" | grep -qxF "$anchor"; then
        echo "link $target: $file has no heading #$anchor"
      fi
    done
  # Paths and file names: in `code` and in the words of code blocks.
  {
    grep -o '`[^`]*`' "$document" | tr -d '`'
    awk '/^```/ { code = !code; next } code' "$document"
  } | tr ' ' '\n' | sed 's/[,:;)]*$//' | LC_ALL=C sort -u | while read -r word; do
    if [[ $word =~ $rooted ]]; then
      [ -e "$word" ] || echo "path $word: not in the tree"
    elif [[ $word =~ $kinds && $word =~ ^[A-Za-z0-9._-]+$ && ! $word =~ $artefacts ]]; then
      grep -qxF "$word" <<<"$names" || echo "file name $word: no such file in the tree"
    fi
  done
}
# joined: the lines of standard input joined by "; ".
joined() { sed ':a; N; $!ba; s/\n/; /g'; }

commands_found=0
for document in "${documents[@]}"; do
  [ -f "$document" ] || { report "$document is there" "no such file"; continue; }
  equals "$document names only what is in the tree" "$(broken "$document" | joined)" ''
  kinds_wrong=() unparsed=()
  while read -r block line info; do
    case $info in
    sh | 'sh in: '?*)
      commands_found=$((commands_found + 1))
      bash -n "$block" 2>"$scratch/parse" || unparsed+=("line $line: $(one_line "$(sed "s|^$block: ||" "$scratch/parse")")")
      ;;
    '' | 'sh not-run: '?*) ;;
    unclosed) kinds_wrong+=("line $line: a block that is not closed") ;;
    *) kinds_wrong+=("line $line: a block fenced '$info'") ;;
    esac
  done < <(blocks "$document")
  report "$document's blocks are commands (sh, or sh in: DIR), commands that cannot run here (sh not-run: REASON) or output" \
    ${kinds_wrong[@]+"${kinds_wrong[@]}"}
  report "$document's commands parse" ${unparsed[@]+"${unparsed[@]}"}
done
if [ "$commands_found" -gt 0 ]; then
  report 'the documents hold commands to run'
else
  report 'the documents hold commands to run' 'no block of theirs is fenced sh'
fi

# numbers WHAT PATTERN WANT: the number in each match of PATTERN (an extended regex) in the
# documents is WANT, and there is one at least.
numbers() {
  local what=$1 pattern=$2 want=$3 found
  found=$(grep -o -n -E "$pattern" "${documents[@]}" | sed -E 's/^([^:]*:[0-9]+):[^0-9]*([0-9.]*[0-9]).*/\1 \2/')
  if [ -z "$found" ]; then
    report "the documents give $what" "nothing matches /$pattern/"
  else
    only "the documents give $what as $want" "$found" " ${want//./\\.}\$"
  fi
}
# CMake reads its minimum version from CMakeLists.txt's first line, before anything else.
minimum=$(sed -n '1s/^cmake_minimum_required(VERSION \([0-9.]*\))$/\1/p' CMakeLists.txt)
[ -n "$minimum" ] || report "CMakeLists.txt's first line gives CMake's minimum" "got '$(head -n 1 CMakeLists.txt)'"
numbers "the greeting's length (every N bytes, N writes)" '\b([0-9]+) (bytes|writes)\b' "${#greeting}"
numbers "CMake's minimum version" '\bCMake ([0-9.]+) or later' "$minimum"
# A release's files and image, named by one release's number, would be false after the next.
nothing "the documents name a release's files by VERSION, not by one release's number" \
  "$(grep -n -o -E '\bhello(-vorn_|-|:)[0-9]+\.[0-9]+\.[0-9]+' "${documents[@]}")"
matches "the documents name a release's files by the rule hello-VERSION-..." \
  "$(grep -h -o -E '\bhello(-vorn_|-)VERSION[^ `]*' "${documents[@]}")" '^hello-VERSION-' '^hello-vorn_VERSION-1_'

# building.md's table of CPUs holds a row for each CPU of the table of targets, in its order, with
# Debian's name for it, its byte order and word size, and its presets.
cpu_rows() {
  cmake -D "fields=CPU MUSL DEBIAN ELF_ORDER ELF_CLASS" -P cmake/targets.cmake | awk '{
    presets = ($3 == "-" ? "" : "`static-" $2 "`, ") "`release-" $2 "`"
    print $4 " | " ($5 == "le" ? "little" : "big") " | " $6 " | " presets " |" }'
}
if reads targets cpu_rows; then
  equals "doc/building.md's table of CPUs is the table of targets" \
    "$(sed -nE 's/^\| [^|]+ \| ([a-z0-9]+ \| (little|big) \| [0-9]+ \| .*)$/\1/p' doc/building.md)" "$targets"
fi

finish
