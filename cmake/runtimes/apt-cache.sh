# apt on a state of its own, for the recipes that fetch from Debian's archive into the cache
# (musl/setup.sh, aarch64-w64-mingw32/setup.sh, ucrt/setup.sh), which source this file and take it
# into their recipe: the machine's apt configuration, architectures and packages stay as they are.
# apt checks every download against the archive's signed index.
#
# recipe_folder CACHE FILE...: sets recipe to a hash of the FILEs, the recipe, and cache to
# CACHE's folder for it, made if missing and marked as used now. A tree of another commit, whose
# recipe differs, gets a folder of its own, so neither remakes what the other's builds are using;
# a folder that nothing has used for a week is removed. It also takes a lock on CACHE, held until
# the script ends, as a configure and its checks may ask at once.
recipe_folder() {
  local top
  mkdir -p "$1"
  top=$(cd "$1" && pwd)
  shift
  exec 9>"$top/lock"
  flock 9
  recipe=$(cat "$@" | sha256sum | cut -d' ' -f1)
  cache=$top/${recipe:0:16}
  mkdir -p "$cache"
  touch "$cache/used"
  find "$top" -mindepth 2 -maxdepth 2 -name used -mtime +7 -printf '%h\n' | xargs -r rm -rf
}
#
# apt_cache NAME FOLDER RECIPE TYPES [OPTION...]: makes FOLDER apt's state, with the machine's
# sources as lines of each of TYPES ("deb-src", or "deb deb-src"), and reads the archive's lists
# into it, once for RECIPE; NAME leads what it says. apt_get then runs apt-get on that state, with
# apt's -o OPTIONs (APT::Architecture=arm64, say).
apt_cache() {
  local name=$1 folder=$2 recipe=$3 types=$4 option list kind lines=
  shift 4
  apt_options=(-o "Dir::Etc::SourceList=$folder/sources.list" -o "Dir::Etc::SourceParts=$folder/sources.list.d"
    -o "Dir::State::Lists=$folder/lists" -o "Dir::State::status=$folder/status"
    -o "Dir::Cache=$folder" -o "Dir::Cache::archives=$folder/archives")
  for option; do apt_options+=(-o "$option"); done
  apt_options+=(-o Debug::NoLocking=1)
  [ "$(cat "$folder/ready" 2>/dev/null)" != "$recipe" ] || return 0

  echo "$name: reading Debian's package lists ($types) into $folder"
  rm -rf "$folder"
  mkdir -p "$folder/sources.list.d" "$folder/lists/partial" "$folder/archives/partial"
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -e "$list" ] || continue
    sed "s/^Types:.*/Types: $types/" "$list" >"$folder/sources.list.d/${list##*/}"
  done
  # A one-line source, "deb URI SUITE...", becomes a line of each type.
  for kind in $types; do lines+="${lines:+\\n}$kind \\1"; done
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$list" ] || continue
    sed -n "s/^deb \(.*\)/$lines/p" "$list"
  done >"$folder/sources.list"
  : >"$folder/status"
  apt_get update >"$folder/update.log" 2>&1 || { cat "$folder/update.log" >&2; return 1; }
  echo "$recipe" >"$folder/ready"
}

apt_get() { apt-get -q "${apt_options[@]}" "$@"; }
