#!/usr/bin/env bash
# Checks that the manual page renders as man(1) shows it with all of groff's warnings on, and
# draws none; that its NAME line gives the release's summary; and that its footer gives the
# version and date of the release notes' top section.
#
# usage: manual.sh MAN PAGE SUMMARY

. "$(dirname "$0")/lib.sh"

[ $# -eq 3 ] || { echo "usage: $0 MAN PAGE SUMMARY" >&2; exit 2; }
man=$1 page=$2 summary=$3

problems=()
LC_ALL=C MANWIDTH=80 MANPAGER=cat PAGER=cat "$man" --warnings=w --local-file "$page" \
  >"$out" 2>"$err" || problems+=("man failed with status $?")
[ ! -s "$err" ] || problems+=("warnings: $(tr '\n' ' ' <"$err")")
report 'renders without a warning' "${problems[@]}"
matches 'renders its NAME line' "$(cat "$out")" "^ +hello - $summary\$"
# The version and the date come from the release notes' top heading, "## VERSION (YYYY-MM-DD)".
if reads release sed -n '/^## /{s/^## \([^ ]*\) (\([0-9-]*\))$/\1 \2/p;q}' "$(dirname "$0")/../NEWS.md"; then
  matches "its footer gives the version and date of the release notes' top section, $release" \
    "$(tail -n 1 "$out")" "^hello ${release% *} +${release#* } +HELLO\(1\)\$"
fi

finish
