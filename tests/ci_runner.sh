#!/usr/bin/env bash
# Checks how CI runs a leg (.ci/runner), with legs of its own:
# - a leg stops at its first failure, also inside a function, a pipeline or a command
#   substitution, alone or beside other legs;
# - a leg's temporary folders are gone when it ends, also when the run is stopped;
# - a stopped run leaves none of its legs' processes behind.
#
# usage: ci_runner.sh SOURCE_DIR

. "$(dirname "$0")/lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
runner=$(cd "$1" && pwd)/.ci/runner
[ -f "$runner" ] || { echo "$0: no $runner" >&2; exit 2; }

# A CI of throwaway legs over the real runner. Each leg that must fail ends in a command that
# succeeds, and says so if it gets there.
ci=$scratch/ci
cat >"$ci" <<'EOF'
. "$1"
scratch=$2
shift 2
went_on() { echo "went on after the failure"; }
first_fails() { false; went_on; }
fails_within() { first_fails; went_on; }
piped() { false | true; went_on; }
inner_fails() { local said; said=$(false; echo said); went_on; }
all_pass() { true; echo passed; }
kept() { local dir; temporary dir; echo "$dir" >"$1"; false; }
# The legs that the cases stop say that they are ready only once their sleep runs: a sleep
# forked after the run's SIGTERM would miss it and hold the run for the minute before SIGKILL.
held() { local dir; temporary dir; sleep 600 & echo "$dir $BASHPID" >"$1"; wait; }
# A child of the leg that removes its folder only once the leg's own shell has gone, as a test
# that stops its daemons first may do.
outlived() {
  bash -c 'dir=$(mktemp -d); trap "tail -s 0.1 --pid=$PPID -f /dev/null; rm -rf \"\$dir\"; exit 143" TERM
    sleep 600 & echo "$dir $PPID" >"$1"; wait' sh "$1"
}
leg first-fails first_fails
leg fails-within fails_within
leg pipeline-fails piped
leg inner-fails inner_fails
leg beside-fails first_fails
side_by_side[beside-fails]=yes
leg all-pass all_pass
leg beside-passes all_pass
side_by_side[beside-passes]=yes
leg kept kept "$scratch/kept"
leg held held "$scratch/held"
leg held-beside held "$scratch/held-beside"
side_by_side[held-beside]=yes
leg outlived outlived "$scratch/outlived"
# The background leg waits for a word from a leg that comes after it: it passes only if it runs
# beside that leg. The test holds the FIFO open, so that the word waits in it.
waits_for_word() { local fd word=""; exec {fd}<>"$1"; read -r -t 60 -u "$fd" word; [ "$word" = go ]; echo "got $word"; }
says_word() { local fd; exec {fd}<>"$1"; echo go >&"$fd"; }
leg background waits_for_word "$scratch/word"
in_background[background]=yes
leg background-fails first_fails
in_background[background-fails]=yes
leg says-word says_word "$scratch/word"
# A quick background leg, and a leg that waits until the run has said that it ended.
leg quick-background all_pass
in_background[quick-background]=yes
waits_for_report() {
  local tries=0
  until grep -q '^== quick-background passed' "$1"; do
    [ "$tries" -lt 600 ] || return 1
    sleep 0.1
    tries=$((tries + 1))
  done
}
leg waits-for-report waits_for_report "$scratch/said"
run_legs "$@"
EOF
ci() { bash "$ci" "$runner" "$scratch" "$@"; }

while read -r name sentence; do
  fails "the leg $sentence fails" ci "$name"
  nothing "the leg $sentence goes no further" "$(grep 'went on' "$said")"
done <<'EOF'
first-fails   whose first command fails and last succeeds
fails-within  that calls a function whose first command fails
pipeline-fails of a pipeline whose first command fails
inner-fails   whose command substitution fails before its last command
beside-fails  that runs beside others and whose first command fails
EOF
succeeds 'legs whose commands all succeed pass, alone and beside others' ci all-pass beside-passes
matches 'the run ends with its tally' "$(tail -n 1 "$said")" '^legs: 2 passed, 0 failed$'

mkfifo "$scratch/word"
exec {word}<>"$scratch/word"
succeeds 'a background leg runs beside the legs listed after it' ci background says-word
matches 'its log is shown, then that it passed' "$(tr '\n' ' ' <"$said")" \
  '== background got go == background passed in'
exec {word}<&-
succeeds 'a background leg is reported when it ends, while the other legs still run' \
  ci quick-background waits-for-report
fails 'a run whose background leg fails, fails' ci background-fails all-pass
matches 'the failed background leg is named' "$(cat "$said")" '^legs that failed: background-fails$'
fails 'a leg that is not defined is refused' ci no-such-leg
fails 'the run of a failed leg beside a passed one fails' ci all-pass first-fails
matches 'the failed leg is named' "$(cat "$said")" '^legs that failed: first-fails$'

fails 'a leg that makes a temporary folder fails' ci kept
read -r dir <"$scratch/kept"
succeeds 'the folder is gone when that leg has ended' test ! -e "$dir"

# stopped SIGNAL LEG: the run of LEG is stopped by SIGNAL once the leg is under way, holding a
# temporary folder: the run ends, and so does every process of the leg, whose folder is gone.
# The signal's default action is restored for the run, whose shell would ignore SIGINT as a
# background job.
stopped() {
  local signal=$1 leg=$2 ready=$scratch/$2 run status=0 dir="" pid="" fd
  mkfifo "$ready"
  exec {fd}<>"$ready"
  env --default-signal="$signal" bash "$ci" "$runner" "$scratch" "$leg" >"$scratch/$leg.out" 2>&1 &
  run=$!
  # The leg writes its folder and process id once it holds them; a run that never gets there fails
  # the case rather than holding the suite.
  read -r -t 60 -u "$fd" dir pid || true
  exec {fd}<&-
  rm "$ready"
  if [ -z "$pid" ]; then
    report "the leg $leg gets under way" "it said nothing in 60 s: $(one_line "$(cat "$scratch/$leg.out")")"
    kill "$run"
    return
  fi
  kill -"$signal" "$run"
  wait "$run" || status=$?
  equals "the run of $leg ends on SIG$signal, with the status that says so" "$status" "$((128 + $(kill -l "$signal")))"
  succeeds "the temporary folder of $leg is gone when SIG$signal has stopped the run" test ! -e "$dir"
  succeeds "no process of the leg $leg is left" left_none "$pid"
}
# left_none GROUP: no process of the process group GROUP runs, once those that are being killed
# have died (ten seconds at most); zombies run nothing.
left_none() {
  local try
  for try in $(seq 100); do
    ps -e -o pgid=,stat= | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }' || return 0
    sleep 0.1
  done
  ps -e -o pid=,pgid=,stat=,args= | awk -v group="$1" '$2 == group'
  return 1
}
stopped INT held
stopped TERM held
stopped TERM held-beside
stopped INT outlived
stopped TERM outlived

finish
