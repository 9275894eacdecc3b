#!/usr/bin/env bash
# Checks that each hardening flag that doc/building.md names for Linux reached the program:
# - _FORTIFY_SOURCE=2, in every build but Debug: each unit's compile command defines it and
#   optimises, which fortification needs. With glibc it also shows in the executable: printf
#   becomes the checked __printf_chk, and the plain printf is gone. musl has no checked
#   functions, so in the static builds the compile command is the only trace.
# - -fstack-protector-strong: each unit's compile command has it, and no later option turns it
#   off. It leaves no trace in code this small: it guards only functions with local arrays or
#   locals whose address is taken, and print, print1 and main have neither. So the executable has
#   no __stack_chk_fail to look for.
# - PIE: each unit's compile command has -fPIE or -fPIC. Debian's GCC builds a PIE even
#   without them, so the executable alone would not show the flag dropped.
# - -z relro -z now, -z noexecstack and -pie (or -static-pie): the link command has them, and
#   no later option undoes them. Most toolchains here make a non-executable stack anyway, so
#   the executable would not show -z noexecstack dropped. The link command is the one that
#   CMake's Makefile generators write (link.txt); with other generators it is left out.
# - PIE, full RELRO and a non-executable stack are read off the executable by elf_linkage.
#   Debian's hardening-check, when it is installed, judges PIE and full RELRO here too.
# lintian, which debian_package runs on the static package, judges hardening only in dynamically
# linked programs, so it has nothing to say about these flags.
# The compile commands are those that CMake exports (compile_commands.json), which CMake writes
# with one key per line.
#
# usage: hardening_flags.sh COMPILE_COMMANDS LINK_COMMAND|none SOURCE_DIR CONFIG glibc|musl dynamic|static READELF EXE [HARDENING_CHECK]

. "$(dirname "$0")/lib.sh"

usage="usage: $0 COMPILE_COMMANDS LINK_COMMAND|none SOURCE_DIR CONFIG glibc|musl dynamic|static READELF EXE [HARDENING_CHECK]"
[ $# -eq 8 ] || [ $# -eq 9 ] || { echo "$usage" >&2; exit 2; }
commands=$1 link_command=$2 source_dir=$3 config=$4 libc=$5 linkage=$6 readelf=$7 exe=$8 hardening_check=${9:-}
fortified=yes
[ "$config" != Debug ] || fortified=no

# command_of SOURCE: the command that compiled SOURCE: the "command" line before its "file" line.
command_of() {
  awk -v file="\"$source_dir/$1\"" '
    $1 == "\"command\":" { command = $0; sub(/^[^:]*: *"/, "", command); sub(/",? *$/, "", command) }
    $1 == "\"file\":" { name = $0; sub(/^[^:]*: */, "", name); sub(/,? *$/, "", name)
                        if (name == file) { print command; exit } }' "$commands"
}
# last_of COMMAND REGEX: the last option of COMMAND that matches REGEX, which is the one in force.
last_of() { tr ' ' '\n' <<<"$1" | grep -E "^($2)\$" | tail -n 1; }

for source in src/main.cpp src/print.cpp src/print1.cpp; do
  command=$(command_of "$source")
  matches "compile_commands.json holds the command that compiles $source" "$command" ' -c '
  [ -n "$command" ] || continue
  equals "$source is compiled with -fstack-protector-strong in force" \
    "$(last_of "$command" '-f(no-)?stack-protector(-[a-z]+)?')" -fstack-protector-strong
  equals "$source is compiled position-independent, as a PIE needs" \
    "$(last_of "$command" '-f(no-)?(PIE|PIC|pie|pic)' | sed 's/^-fPIC$/-fPIE/')" -fPIE
  if [ "$fortified" = yes ]; then
    equals "$source is compiled with -D_FORTIFY_SOURCE=2 in force" \
      "$(last_of "$command" '-D_FORTIFY_SOURCE(=[0-9]+)?|-U_FORTIFY_SOURCE')" -D_FORTIFY_SOURCE=2
    matches "$source is optimised, as _FORTIFY_SOURCE needs" "$(last_of "$command" '-O[0-9sgz]?')" '^-O[1-3s]$'
  fi
done

# The linker's options, one a line, whether the compiler driver was handed them as -Wl,a,b (GCC)
# or as -Xlinker a -Xlinker b (Clang); -z is joined to its argument ("-z relro" is "-zrelro").
if [ "$link_command" = none ]; then
  skip 'the link command has every hardening flag' 'this generator writes no link.txt'
else
  link=$(awk '{
      for (i = 1; i <= NF; i++)
        if ($i == "-Xlinker") print $(++i)
        else if ($i ~ /^-Wl,/) { n = split(substr($i, 5), option, ","); for (j = 1; j <= n; j++) print option[j] }
        else if ($i ~ /^-(static-|no-)?pie$/) print $i
    }' "$link_command" | sed -n '/^-z$/ { N; s/\n//; p; d }; p')
  matches "the link command ($link_command) has linker options" "$link" '.'
  # last_linked FIRST OTHER: whichever of the two options comes last, which is the one in force.
  last_linked() { grep -xE -- "$1|$2" <<<"$link" | tail -n 1; }
  equals 'the program is linked with -z relro in force' "$(last_linked -zrelro -znorelro)" -zrelro
  equals 'the program is linked with -z now in force' "$(last_linked -znow -zlazy)" -znow
  equals 'the program is linked with -z noexecstack in force' "$(last_linked -znoexecstack -zexecstack)" -znoexecstack
  if [ "$linkage" = static ]; then
    equals 'the program is linked as a static PIE' "$(last_linked -static-pie -no-pie)" -static-pie
  else
    equals 'the program is linked as a PIE' "$(last_linked -pie -no-pie)" -pie
  fi
fi

# The names that the executable takes from shared libraries, without their versions.
if [ "$fortified" = yes ] && [ "$libc" = glibc ] && [ "$linkage" = dynamic ]; then
  if reads symbols "$readelf" -W --dyn-syms "$exe"; then
    imports=$(awk '{ for (i = 1; i < NF; i++) if ($i == "UND") print $(i + 1) }' <<<"$symbols" | sed 's/@.*//')
    matches 'calls the checked __printf_chk of _FORTIFY_SOURCE' "$imports" '^__printf_chk$'
    nothing 'calls no unchecked printf' "$(grep -x printf <<<"$imports")"
  fi
fi

# Debian's own judge, which fails on any flag that it finds missing. Left out: the stack
# protector (nothing to guard, above) and control-flow protection, which the documents do not
# name; _FORTIFY_SOURCE where it does not apply; PIE in a static PIE, which hardening-check takes
# for a shared library (elf_linkage checks it).
if [ -n "$hardening_check" ]; then
  options=(--nostackprotector --nocfprotection)
  [ "$fortified" = yes ] && [ "$libc" = glibc ] || options+=(--nofortify)
  [ "$linkage" = dynamic ] || options+=(--nopie)
  succeeds "hardening-check ${options[*]} finds every flag" "$hardening_check" "${options[@]}" "$exe"
  while read -r feature; do
    matches "hardening-check finds $feature" "$(cat "$said")" "^ $feature: yes\$"
  done < <(
    echo 'Read-only relocations'
    echo 'Immediate binding'
    [ "$linkage" = static ] || echo 'Position Independent Executable'
    [ "$fortified" = no ] || [ "$libc" = musl ] || echo 'Fortify Source functions'
  )
fi

finish
