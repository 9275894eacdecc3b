#!/usr/bin/env bash
# Checks the verbs of lib.sh that pass or fail a case: each fails the script on what it must
# reject, and passes it on what it must accept. A verb that passed when given nothing would let
# every check built on it pass without looking, so that is a case too.
#
# usage: harness.sh

. "$(dirname "$0")/lib.sh"

[ $# -eq 0 ] || { echo "usage: $0" >&2; exit 2; }
lib=$(dirname "$0")/lib.sh

# A script of one check, run on its own with the harness: its status says how the check went.
verdict_of() {
  bash -c '. "$1"; eval "$2"; finish' harness "$lib" "$1" >"$said" 2>&1
}
judged() {
  local want=$1 check=$2 status=0
  verdict_of "$check" || status=$?
  case $want/$status in
  fails/0) report "$check: fails" "it passed: $(one_line "$(cat "$said")")" ;;
  passes/0 | fails/*) report "$check: $want" ;;
  passes/*) report "$check: passes" "it failed (status $status): $(one_line "$(cat "$said")")" ;;
  esac
}

while IFS='|' read -r want check; do
  want=${want%% *}
  [ -n "$want" ] || continue
  judged "$want" "$check"
done <<'EOF_CASES'
fails |only 'an allowlist given no lines' '' '^a$'
fails |only 'an allowlist given a line it does not allow' $'a\nb' '^a$'
passes|only 'an allowlist given lines it allows' $'a\na' '^a$'
fails |nothing 'nothing, given a line' 'a'
passes|nothing 'nothing, given nothing' ''
fails |matches 'a pattern, given no lines' '' '.*'
fails |matches 'a pattern, given lines it does not match' 'b' '^a$'
fails |matches 'patterns, given lines that match one of them' $'a\nc' '^a$' '^b$'
fails |matches 'no pattern' 'a'
passes|matches 'patterns, each matching a line' $'b\na' '^a$' '^b$'
fails |among 'lines against a reference, given none' '' 'a'
fails |among 'a line that the reference lacks' $'a\nb' 'a'
fails |among 'a line twice that the reference holds once' $'a\na' $'a\nb'
fails |among 'lines against an empty reference' 'a' ''
passes|among 'lines that the reference holds, in another order' $'b\na' $'a\nb\nc'
fails |nothing 'a line beyond the reference' "$(beyond $'a\nb\nb' $'b\na')"
passes|nothing 'no line beyond the reference' "$(beyond $'a\nb' $'b\nb\na')"
fails |equals 'an empty text, wanted to be one' '' 'a'
fails |equals 'a text, wanted to be another' 'a' 'b'
passes|equals 'a text, wanted to be itself' 'a' 'a'
fails |reads text false
fails |reads text true
fails |reads text sh -c 'echo said >&2; exit 3'
passes|reads text echo a && equals 'the text read' "$text" a
fails |reads text true; nothing 'what an empty read gave' "$text"
fails |succeeds 'a command that fails' false
fails |fails 'a command that succeeds' true
passes|succeeds 'a command that succeeds' true
passes|fails 'a command that fails' false
fails |report 'a problem' 'it went wrong'
passes|report 'no problem'
fails |sum_verifies "$scratch" a
fails |printf x >"$scratch/a"; sum_verifies "$scratch" a
fails |printf x >"$scratch/a"; (cd "$scratch" && sha256sum a >a.sha256); printf y >"$scratch/a"; sum_verifies "$scratch" a
passes|printf x >"$scratch/a"; (cd "$scratch" && sha256sum a >a.sha256); sum_verifies "$scratch" a
fails |expect 'a program that writes nothing' 'x' true
fails |expect 'a program that writes to stderr' '' sh -c 'echo err >"$1"' sh "$err"
fails |expect 'a program that exits 1' '' false
passes|expect 'a program that writes what it must' 'x' sh -c 'printf x >"$1"' sh "$out"
EOF_CASES

finish
