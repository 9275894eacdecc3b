#!/usr/bin/env bash
# The README and the documents say only what holds in the tree: every link between them leads to
# a file that exists, and to a heading that it has; every path of the tree that they name
# (src/..., tests/..., cmake/..., packaging/..., doc/..., bench/..., .ci/...) exists; and every
# file name of the source tree's kinds (a script, a CMake file, a source, a document), but for a
# release's own files, is the name of a file in the tree.
#
# usage: documents.sh SOURCE_DIR

. "$(dirname "$0")/lib.sh"

[ $# -eq 1 ] || { echo "usage: $0 SOURCE_DIR" >&2; exit 2; }
cd "$1" || exit 2

documents=(README.md doc/*.md bench/README.md)
rooted='^(src|tests|cmake|packaging|doc|bench|\.ci)/'
kinds='\.(sh|cmake|json|md|cpp|h|c|S|in|wxs|py)$'
artefacts='^hello-[0-9]' # what a release holds, named by its version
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

for document in "${documents[@]}"; do
  equals "$document names only what is in the tree" "$(broken "$document" | sed ':a; N; $!ba; s/\n/; /g')" ''
done

finish
