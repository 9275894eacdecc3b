#!/usr/bin/env bash
# Checks the Windows installer. Its summary is dated by SOURCE_DATE_EPOCH or the commit, not by
# when it was built; it and its summary name the project's publisher; its File table gives
# hello.exe the version of its version resource. Then it is run the way a user runs it, under
# Wine in a private prefix:
# - msiexec installs it silently into Program Files\hello;
# - the installed program writes the greeting, by its full path and by name from a new cmd;
# - Add/Remove Programs lists it with its publisher and folder, and its folder is on the system
#   PATH unless ADD_TO_PATH=0;
# - a later version replaces it;
# - uninstalling leaves no file, no uninstall entry and the system PATH as it was, round after
#   round.
#
# Given OLDER, an earlier release's MSI, it also checks the upgrade that a user makes: this
# package installed over OLDER leaves one uninstall entry, one PATH entry and this hello.exe;
# OLDER is then refused; and removing this package leaves PATH as it was before OLDER came.
#
# usage: windows_installer.sh WINE WINESERVER MSIINFO CMAKE CPACK BUILD_DIR CONFIG PACKAGE [OLDER]

. "$(dirname "$0")/lib.sh"

[ $# -eq 8 ] || [ $# -eq 9 ] ||
  { echo "usage: $0 WINE WINESERVER MSIINFO CMAKE CPACK BUILD_DIR CONFIG PACKAGE [OLDER]" >&2; exit 2; }
wine=$1 wineserver=$2 msiinfo=$3 cmake=$4 cpack=$5 build=$6 config=$7 package=$8 older=${9-}
[ -z "$older" ] || [ -f "$older" ] || { echo "$0: no installer $older" >&2; exit 2; }
msi=$scratch/$package

packs "$scratch"
sum_verifies "$scratch" "$package"

# A prefix that nothing else uses, so that what the installer leaves behind shows. Wine's server
# folder goes in $scratch too, since Wine never removes it.
export WINEPREFIX=$scratch/wine WINEDEBUG=-all,err+all TMPDIR=$scratch/tmp
mkdir "$TMPDIR" || exit 1
under_wine=yes
# The prefix goes only once its server has: a new folder may get its number, and a new server
# would be mistaken for the one on its way out.
trap '"$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null; rm -rf "$scratch"' EXIT
"$BASH" "$(dirname "$0")/wine_start.sh" "$wineserver" "$wine" || exit 1

folder='C:\Program Files\hello'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
property() { "$msiinfo" export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'; }
product=$(property "$msi" ProductCode)
version=$(property "$msi" ProductVersion)
publisher=$(property "$msi" Manufacturer)
[ -n "$product" ] && [ -n "$version" ] && [ -n "$publisher" ] ||
  { echo "msiinfo did not read the ProductCode, ProductVersion and Manufacturer of $msi"; exit 1; }
named=${package#hello-}
equals "its ProductVersion is the version in its name, $package" "$version" "${named%%-*}"
wanted_publisher=$("$cmake" -D fields=PUBLISHER -P "$(dirname "$0")/../cmake/facts.cmake") || exit 1
equals "its Manufacturer is the publisher, $wanted_publisher" "$publisher" "$wanted_publisher"
equals 'its summary names the publisher as its author' \
  "$("$msiinfo" suminfo "$msi" | sed -n 's/^Author: //p')" "$wanted_publisher"
# The File table: hello.exe's version is the version resource's, the product's version with a 0
# for the build; its language that resource's too, U.S. English.
file_row=$("$msiinfo" export "$msi" File | tr -d '\r' | awk -F'\t' '$1 == "hello.exe" { print $5 " " $6 }')
equals "the File table gives hello.exe version $version.0, language 1033" "$file_row" "$version.0 1033"

# wixl dates the summary with the time it ran. The MSI is dated by SOURCE_DATE_EPOCH instead, or
# else by the commit, so that it repeats byte for byte. msiinfo prints the dates in local time.
epoch=${SOURCE_DATE_EPOCH-}
[ -n "$epoch" ] || epoch=$("$cmake" -D fields=COMMIT_TIME -P "$(dirname "$0")/../cmake/facts.cmake" 2>/dev/null) || epoch=
dated="the MSI's summary was created and last saved at SOURCE_DATE_EPOCH or the commit's time"
if [ -n "$epoch" ]; then
  want=$(LC_ALL=C date -d "@$epoch" '+%a %b %e %H:%M:%S %Y')
  equals "$dated" "$(LC_ALL=C "$msiinfo" suminfo "$msi" | sed -n 's/^\(Created\|Last saved\): //p')" "$want"$'\n'"$want"
else
  skip "$dated" 'no SOURCE_DATE_EPOCH, git history or COMMIT file'
fi

msiexec() { timeout 120 "$wine" msiexec "$@"; }
# registry KEY NAME: the value NAME of KEY; when reg fails, it says so on standard error, with reg's
# status and what it said, and fails.
registry() {
  local status=0
  timeout 60 "$wine" reg query "$1" /v "$2" >"$scratch/reg" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "reg query $1 /v $2 exited with status $status: $(one_line "$(tr -d '\r' <"$scratch/reg")")" >&2
    return "$status"
  fi
  tr -d '\r' <"$scratch/reg" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
# gone KEY: reg says that there is no key KEY (rather than failing in some other way), or shows what
# it said instead.
gone() {
  local said_instead
  said_instead=$(timeout 60 "$wine" reg query "$1" 2>&1 | tr -d '\r')
  grep -qx 'reg: Unable to find the specified registry key' <<<"$said_instead" || { echo "$said_instead"; return 1; }
}
system_path() { registry "$environment" PATH; }
# on_path: the system PATH lists the program's folder; it says what PATH is either way.
on_path() {
  local path
  path=$(system_path)
  echo "PATH is '$path'"
  tr ';' '\n' <<<"$path" | grep -qixF -e "$folder" -e "$folder\\"
}
drive_c() { (cd "$WINEPREFIX/drive_c" && find . | LC_ALL=C sort); }
# left_as SENTENCE LISTING: passes when drive C holds exactly the files of LISTING, or names those
# that came or went.
left_as() {
  local now
  now=$(drive_c)
  if [ "$now" = "$2" ]; then
    report "$1"
  else
    report "$1" "$(diff <(printf '%s\n' "$2") <(printf '%s\n' "$now") | grep '^[<>]' | tr '\n' ' ')"
  fi
}
installed_files() { (cd "$WINEPREFIX/drive_c/Program Files/hello" 2>/dev/null && ls -A); }


# by_path: the installed program by its full path; by_name: typed into a new cmd, found on PATH.
by_path() { timeout 60 "$wine" "$folder\\hello.exe" >"$out" 2>"$err"; }
# The latter runs in a folder of its own: cmd looks in the current folder before PATH. Its status is
# cmd's, which is hello's.
by_name() {
  local dir=$scratch/cmd status=0
  rm -rf "$dir" && mkdir "$dir"
  printf '@hello >out.txt 2>err.txt\r\n' >"$dir/by-name.bat"
  (cd "$dir" && timeout 60 "$wine" cmd /c by-name.bat) >"$err" 2>&1 || status=$?
  cat "$dir/out.txt" >"$out" 2>/dev/null
  cat "$dir/err.txt" >>"$err" 2>/dev/null
  return "$status"
}

# Installed with its PATH entry, then removed. Windows always has the installer's own cache folder;
# a new Wine prefix makes it at the first install.
mkdir -p "$WINEPREFIX/drive_c/windows/Installer"
before=$(drive_c)
path_before=$(system_path) || exit 1
succeeds "msiexec /i $package /qn installs it" msiexec /i "$msi" /qn
equals "it installs hello.exe, README.md, NEWS.md and LICENSE.txt in $folder" "$(installed_files | LC_ALL=C sort)" \
  "$(printf '%s\n' LICENSE.txt NEWS.md README.md hello.exe)"
mkdir "$scratch/zip"
(cd "$scratch/zip" && "$cmake" -E tar xf "../${package%.msi}.zip" hello.exe)
succeeds 'the installed hello.exe is the one in the ZIP' \
  cmp "$scratch/zip/hello.exe" "$WINEPREFIX/drive_c/Program Files/hello/hello.exe"
expect 'the installed program writes the greeting, started by its full path' "$greeting" by_path
expect 'the installed program writes the greeting, typed by name into a new cmd' "$greeting" by_name
succeeds "the system PATH lists $folder" on_path
for entry in 'DisplayName hello' "DisplayVersion $version" "Publisher $wanted_publisher" "InstallLocation $folder\\"; do
  equals "Add/Remove Programs shows its ${entry%% *}" "$(registry "$uninstall\\$product" "${entry%% *}")" "${entry#* }"
done

succeeds "msiexec /x $package /qn uninstalls it" msiexec /x "$msi" /qn
left_as 'uninstalling it leaves no file or folder behind' "$before"
equals 'uninstalling it leaves the system PATH as it was, byte for byte' "$(system_path)" "$path_before"
succeeds 'uninstalling it removes its Add/Remove Programs entry' gone "$uninstall\\$product"

# Again and again: each round leaves PATH as it found it, and each install runs by name.
for round in 2 3; do
  succeeds "round $round: msiexec /i installs it again" msiexec /i "$msi" /qn
  expect "round $round: a new cmd runs it by name" "$greeting" by_name
  succeeds "round $round: msiexec /x uninstalls it" msiexec /x "$msi" /qn
  equals "round $round: the system PATH is as it was, byte for byte" "$(system_path)" "$path_before"
done

# ADD_TO_PATH=0 installs it without the PATH entry.
before_path=$(system_path) || exit 1
succeeds "msiexec /i $package ADD_TO_PATH=0 /qn installs it" msiexec /i "$msi" ADD_TO_PATH=0 /qn
equals 'with ADD_TO_PATH=0 the system PATH stays as it was' "$(system_path)" "$before_path"
expect 'with ADD_TO_PATH=0 the program still runs by its full path' "$greeting" by_path
# cmd's status for a command that it cannot find is 9009, of which Unix keeps the low byte, 49.
status=0
by_name || status=$?
equals 'with ADD_TO_PATH=0 a new cmd does not find it by name' "status $status, stdout '$(cat "$out")'" "status 49, stdout ''"
succeeds 'and it uninstalls' msiexec /x "$msi" /qn

# A later version, packed from the same build with the next patch number, replaces this one: it
# keeps the upgrade code, so msiexec removes the older product first.
later_version=${version%.*}.$((${version##*.} + 1))
later=$scratch/later/$package
packs "$scratch/later" -D "CPACK_PACKAGE_VERSION=$later_version"
later_product=$(property "$later" ProductCode)
succeeds "msiexec /i $package /qn installs version $version" msiexec /i "$msi" /qn
succeeds "msiexec /i $package /qn installs version $later_version over it" msiexec /i "$later" /qn
succeeds "the later version replaces version $version" gone "$uninstall\\$product"
equals "Add/Remove Programs shows version $later_version" \
  "$(registry "$uninstall\\$later_product" DisplayVersion)" "$later_version"
succeeds "msiexec /x $package /qn uninstalls the later version" msiexec /x "$later" /qn
left_as 'and that leaves no file or folder behind either' "$before"

# The upgrade from a real earlier release, built from its own tree.
# hello_entries: the version of each uninstall entry named hello, one per line.
hello_entries() {
  timeout 60 "$wine" reg query "$uninstall" /s 2>&1 | tr -d '\r' | awk '
    /^HKEY_/ { name = ""; version = "" }
    $1 == "DisplayName" { name = $3 } $1 == "DisplayVersion" { version = $3 }
    name == "hello" && version != "" { print version; name = "" }'
}
path_entries() { system_path | tr ';' '\n' | grep -cixF -e "$folder" -e "$folder\\"; }
if [ -n "$older" ]; then
  older_version=$(property "$older" ProductVersion)
  path_before=$(system_path) || exit 1
  succeeds "msiexec /i installs the earlier release $older_version" msiexec /i "$older" /qn
  succeeds "msiexec /i installs $version over it" msiexec /i "$msi" /qn
  equals '  which leaves one uninstall entry, of this version' "$(hello_entries)" "$version"
  equals '  and one PATH entry' "$(path_entries)" 1
  succeeds "  and this package's hello.exe" \
    cmp "$scratch/zip/hello.exe" "$WINEPREFIX/drive_c/Program Files/hello/hello.exe"
  expect '  which a new cmd runs by name' "$greeting" by_name
  fails "msiexec /i refuses to go back to $older_version" msiexec /i "$older" /qn
  equals '  and leaves this version installed' "$(hello_entries)" "$version"
  succeeds "msiexec /x uninstalls $version" msiexec /x "$msi" /qn
  equals '  leaving the system PATH as it was before the first install' "$(system_path)" "$path_before"
  succeeds '  and no uninstall entry' gone "$uninstall\\$product"
  left_as '  and no file or folder' "$before"
fi

finish
