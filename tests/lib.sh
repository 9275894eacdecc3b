# The test harness, which every test script sources. A case is a sentence that passes, or fails
# saying what was expected and what came. The verbs:
# - expect runs the program and compares its output byte for byte;
# - equals, matches, only and nothing check text; among checks it against a reference's;
# - succeeds and fails check a command's status; reads keeps what a tool printed;
# - report gives any verdict, skip skips a case, and finish prints the tally and sets the status.
# hello runs the program as the script's `program` array says; to_file, to_pipe, to_full and
# to_terminal send its stdout there, and stdin_holds and silently give it a stdin that stays open.

set -u

# What the program writes: print's greeting, then print1's, with nothing between or after them.
print_text='Hello World!'
print1_text='Hello Vorn!'
greeting=$print_text$print1_text

passed=0
failed=0
skipped=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=$scratch/out # what reached the program's standard output
err=$scratch/err # what the program wrote to standard error

# Under Wine, what Wine says itself (its loader's "wine: ..." lines and its error channel, which
# the tests turn on with WINEDEBUG=err+all) reaches the program's standard error too. A script
# that runs the program under Wine sets under_wine=yes: those lines are then no part of what the
# program wrote, and a case that fails shows them as Wine's, saying when it was Wine's start-up
# that failed rather than the program.
under_wine=no
# Wine marks its lines with the class and channel, after the process and thread where it has them
# (a process that fails to start has no thread yet).
wine_says='^(wine: |([0-9a-f]{4}:){0,2}(err|fixme):)'
wine_failed_to_start='wine: (could not load|cannot find|failed to|could not exec|chdir)'

# No case may wait on, or read, whatever standard input the suite itself was given.
exec </dev/null

# show FILE: the file's bytes, control and non-ASCII ones made visible, and how many there are.
show() {
  printf "'%s' (%s bytes)" "$(cat -v "$1")" "$(wc -c <"$1" | tr -d ' ')"
}

# expect SENTENCE STDOUT COMMAND [ARG...]: runs COMMAND, which starts the program in its own
# way, leaves what reached the program's standard output in $out and its standard error in
# $err, and returns the program's exit status. The case passes when that status is 0, standard
# error is empty and $out holds exactly the bytes STDOUT.
expect() {
  local sentence=$1 want=$2
  shift 2
  : >"$out"
  : >"$err"
  local status=0
  "$@" || status=$?

  printf '%s' "$want" >"$scratch/want"
  local problems=() wine=""
  if [ "$under_wine" = yes ]; then
    wine=$(grep -E "$wine_says" "$err")
    grep -vE "$wine_says" "$err" >"$scratch/program-err"
    mv "$scratch/program-err" "$err"
  fi
  case $status in
  0) ;;
  124) problems+=("exit status: expected 0, got 124: timeout(1) stopped it, still running") ;;
  *) problems+=("exit status: expected 0, got $status") ;;
  esac
  [ ! -s "$err" ] || problems+=("stderr: expected nothing, got $(show "$err")")
  cmp -s "$scratch/want" "$out" ||
    problems+=("stdout: expected $(show "$scratch/want"), got $(show "$out")")
  if [ ${#problems[@]} -gt 0 ] && [ -n "$wine" ]; then
    if grep -qE "$wine_failed_to_start" <<<"$wine"; then
      problems+=("Wine's start-up failed, not the program; Wine said: $(one_line "$wine")")
    else
      problems+=("Wine said: $(one_line "$wine")")
    fi
  fi

  report "$sentence" "${problems[@]}"
}

# The program's command line is the array program, which the script sets (a runner, such as Wine
# or Node.js, may lead it). A program that waits for input, or reads it to the end, is stopped
# after limit seconds and fails its case.
limit=60
# hello [ARG...]: the program, given ARGs.
hello() { timeout "$limit" "${program[@]}" "$@"; }

# Where standard output goes: to_file, to_pipe and to_full [ARG...] run the program with it a
# regular file, a pipe or /dev/full. Each leaves what reached it in $out and standard error in $err.
to_file() { hello "$@" >"$out" 2>"$err"; }
to_pipe() { hello "$@" 2>"$err" | cat >"$out"; return "${PIPESTATUS[0]}"; }
to_full() { hello "$@" >/dev/full 2>"$err"; }
# to_terminal [ARG...]: a terminal for stdin and stdout (and stderr, so any stray byte shows up in
# $out), open and silent for the whole run, with the bytes that reach it as they arrive.
to_terminal() {
  SHELL=$BASH silently timeout "$limit" script -qec "$(printf '%q ' "${program[@]}" "$@")" /dev/null >"$out"
}

# stdin_holds TEXT COMMAND...: runs COMMAND with stdin a pipe that holds TEXT and stays open, as a
# person's keyboard is after they typed TEXT: a read of more would block for good.
stdin_holds() {
  local fifo=$scratch/stdin text=$1 stdin status=0
  shift
  mkfifo "$fifo"
  exec {stdin}<>"$fifo"
  printf '%s' "$text" >&"$stdin"
  "$@" <&"$stdin" || status=$?
  exec {stdin}<&-
  rm -f "$fifo"
  return "$status"
}
# silently COMMAND...: the same with nothing typed, as a keyboard is while a person waits.
silently() { stdin_holds '' "$@"; }

# report SENTENCE [PROBLEM...]: the case passes when no problem is given.
report() {
  local sentence=$1
  shift
  if [ $# -eq 0 ]; then
    passed=$((passed + 1))
    printf 'ok: %s\n' "$sentence"
  else
    failed=$((failed + 1))
    printf 'FAILED: %s\n' "$sentence"
    printf '    %s\n' "$@"
  fi
}

# one_line TEXT: TEXT on one line, its line breaks shown as " | ", for a report.
one_line() { sed ':a; N; $!ba; s/\n/ | /g' <<<"$1"; }

# matches SENTENCE TEXT PATTERN...: passes when each extended regex PATTERN matches a line of
# TEXT; an empty TEXT has no line to match, and no PATTERN is no check.
matches() {
  local sentence=$1 text=$2 pattern missing=()
  shift 2
  [ $# -gt 0 ] || { report "$sentence" "no pattern to match: expected some"; return; }
  for pattern; do
    { [ -n "$text" ] && grep -qE "$pattern" <<<"$text"; } || missing+=("/$pattern/")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    report "$sentence"
  else
    report "$sentence" "no line matches ${missing[*]}; got: '$(one_line "$text")'"
  fi
}

# equals SENTENCE GOT WANT: passes when the text GOT is exactly WANT.
equals() {
  if [ "$2" = "$3" ]; then
    report "$1"
  else
    report "$1" "expected '$3', got '$2'"
  fi
}

# only SENTENCE LINES ALLOWED: passes when there are lines and every one matches the extended
# regex ALLOWED. Given no lines it fails, as a list that nothing was checked against proves
# nothing; where nothing is what must be seen, `nothing` is the check.
only() {
  local others
  if [ -z "$2" ]; then
    report "$1" "no lines to check: expected some"
    return
  fi
  others=$(grep -vE "$3" <<<"$2" | tr '\n' ' ')
  if [ -n "${others// /}" ]; then
    report "$1" "also: $others"
  else
    report "$1"
  fi
}

# nothing SENTENCE TEXT: passes when TEXT is empty.
nothing() {
  if [ -z "$2" ]; then
    report "$1"
  else
    report "$1" "expected nothing, got: '$(one_line "$2")'"
  fi
}

# beyond LINES REFERENCE: the lines of LINES that REFERENCE does not hold, counted: a line that
# LINES holds twice and REFERENCE once is printed once.
beyond() {
  LC_ALL=C comm -23 <(lines_of "$1" | LC_ALL=C sort) <(lines_of "$2" | LC_ALL=C sort)
}
# lines_of TEXT: TEXT a line a line, and nothing at all for an empty TEXT.
lines_of() { [ -z "$1" ] || printf '%s\n' "$1"; }

# among SENTENCE LINES REFERENCE: passes when there are LINES and each of them is one of
# REFERENCE's, counted (a line twice in LINES must be twice in REFERENCE), in any order. Given
# no lines it fails, as `only` does.
among() {
  local extra
  if [ -z "$2" ]; then
    report "$1" "no lines to check: expected some"
    return
  fi
  extra=$(beyond "$2" "$3")
  if [ -n "$extra" ]; then
    report "$1" "not in the reference's: $(one_line "$extra")"
  else
    report "$1"
  fi
}

# reads NAME TOOL [ARG...]: runs TOOL, which reads the program, a package or a log, and keeps what
# it printed in the variable NAME. A tool that fails or prints nothing fails a case of its own,
# naming the tool and its status, so that no check after it passes on what was never read; NAME
# is then empty, and `reads` returns 1.
reads() {
  local reads_name=$1 reads_text reads_status=0
  shift
  reads_text=$("$@" 2>"$scratch/tool-err") || reads_status=$?
  printf -v "$reads_name" '%s' "$reads_text"
  if [ "$reads_status" -ne 0 ]; then
    report "$* reads what it is given" "it exited with status $reads_status: $(one_line "$(cat "$scratch/tool-err")")"
  elif [ -z "$reads_text" ]; then
    report "$* reads what it is given" "it printed nothing (status 0): $(one_line "$(cat "$scratch/tool-err")")"
  else
    return 0
  fi
  printf -v "$reads_name" '%s' ""
  return 1
}

# succeeds SENTENCE COMMAND...: passes when COMMAND exits with status 0, or shows its status and
# what it said. fails SENTENCE COMMAND...: passes when COMMAND exits with another status. Either
# leaves what COMMAND said in $said.
said=$scratch/said
succeeds() { ends_as succeeded "$@"; }
fails() { ends_as failed "$@"; }
# ends_as succeeded|failed SENTENCE COMMAND...: the verdict on how COMMAND ended.
ends_as() {
  local wanted=$1 sentence=$2 status=0 ended=succeeded
  shift 2
  "$@" >"$said" 2>&1 || status=$?
  [ "$status" -eq 0 ] || ended=failed
  if [ "$ended" = "$wanted" ]; then
    report "$sentence"
  elif [ "$ended" = failed ]; then
    report "$sentence" "$* exited with status $status: $(one_line "$(cat "$said")")"
  else
    report "$sentence" "$* succeeded: $(one_line "$(cat "$said")")"
  fi
}

# packs DIR [OPTION...]: cpack makes the build's packages in DIR, given OPTIONs, as the script's
# $cpack, $build and $config say; its output goes to DIR/cpack.log. When it fails, the script
# ends there, showing that output.
packs() {
  local dir=$1
  shift
  mkdir -p "$dir"
  "$cpack" --config "$build/CPackConfig.cmake" -C "$config" -B "$dir" "$@" >"$dir/cpack.log" 2>&1 ||
    { cat "$dir/cpack.log"; exit 1; }
}

# sum_verifies DIR FILE: FILE, in DIR, verifies against its SHA-256 file, FILE.sha256.
sum_verifies() {
  succeeds "$2 verifies against $2.sha256" sh -c 'cd "$1" && sha256sum -c "$2.sha256"' sh "$1" "$2"
}

# changed FILE OFFSET: sets $changed to a copy of FILE with the byte at OFFSET inverted. Ends the
# script if the copy cannot be made, since a check given no file would pass.
changed() {
  local byte
  changed=$scratch/changed-${1##*/}
  cp "$1" "$changed" && byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ') && [ -n "$byte" ] &&
    printf "\\$(printf %03o $((255 - byte)))" | dd of="$changed" bs=1 seek="$2" conv=notrunc status=none ||
    { echo "$0: no copy of $1 with its byte $2 changed could be made" >&2; exit 1; }
}
# openpgp_key FILE [PASSPHRASE_FILE]: makes a throwaway Ed25519 OpenPGP key and writes its secret
# part, armored, to FILE, which only its owner can read (the release scripts refuse a key that
# others can read), protected by the passphrase in PASSPHRASE_FILE if one is given. Ends the
# script if no key can be made.
openpgp_key() {
  local home passphrase=(--passphrase '')
  home=$(mktemp -d "$scratch/gnupg.XXXXXX")
  [ -z "${2-}" ] || passphrase=(--passphrase-file "$2")
  GNUPGHOME=$home gpg --batch --quiet --pinentry-mode loopback "${passphrase[@]}" \
    --quick-generate-key 'hello test key' ed25519 sign never 2>"$home/log" &&
    (umask 077 && GNUPGHOME=$home gpg --batch --quiet --pinentry-mode loopback "${passphrase[@]}" \
      --armor --export-secret-keys >"$1" 2>>"$home/log") ||
    { echo "$0: no OpenPGP key could be made: $(cat "$home/log")" >&2; exit 1; }
  GNUPGHOME=$home gpgconf --kill all
  GNUPGHOME=$home gpgconf --remove-socketdir 2>/dev/null
}

# skip SENTENCE REASON: a case that cannot run here.
skip() {
  skipped=$((skipped + 1))
  printf 'skipped: %s (%s)\n' "$1" "$2"
}

# finish: the tally; the suite fails when any case did.
finish() {
  printf '%d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
  [ "$failed" -eq 0 ]
}
