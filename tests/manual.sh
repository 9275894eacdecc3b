#!/usr/bin/env bash
# The manual page renders as man(1) shows it, with every one of groff's warnings turned on, and
# draws none of them.
#
# usage: manual.sh MAN PAGE

. "$(dirname "$0")/lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 MAN PAGE" >&2; exit 2; }
man=$1 page=$2

problems=()
LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat "$man" --warnings=w --local-file "$page" \
  >"$out" 2>"$err" || problems+=("man failed with status $?")
[ ! -s "$err" ] || problems+=("warnings: $(tr '\n' ' ' <"$err")")
report 'renders without a warning' "${problems[@]}"
matches 'renders its NAME line' "$(cat "$out")" '^ +hello - write two greetings to standard output$'

finish
