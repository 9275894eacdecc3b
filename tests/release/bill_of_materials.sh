#!/usr/bin/env bash
# Checks the release's bill of materials:
# - it is valid against CycloneDX's JSON schema for 1.6, offline;
# - it names every package at the top of SHA256SUMS, with that package's SHA-256;
# - each executable in it is this program, with the version, commit and licence of
#   cmake/facts.cmake, what is linked into it or loaded at run time, and the tools that made it;
# - the C runtime it names for each Windows ZIP is the DLL that the ZIP's hello.exe imports;
# - the musl it names is the one installed here.
#
# usage: bill_of_materials.sh RELEASE_DIR SCHEMA_DIR
# SCHEMA_DIR holds CycloneDX's schemas as npm's @cyclonedx/cyclonedx-library ships them in
# res/schema/. Python's jsonschema checks against them (Debian: python3-jsonschema), and pefile
# reads the import tables (Debian: python3-pefile).

. "$(dirname "$0")/../lib.sh"

[ $# -eq 2 ] || { echo "usage: $0 RELEASE_DIR SCHEMA_DIR" >&2; exit 2; }
release=$1 schemas=$2
bom=$(ls "$release"/hello-*.cdx.json 2>/dev/null)
[ -n "$bom" ] || { echo "$0: no bill of materials in $release" >&2; exit 1; }
for python in python3 /usr/bin/python3; do
  "$python" -c 'import jsonschema, pefile' 2>/dev/null && break
done

# The release's licence and commit, which its executables should name.
facts=$(cmake -D "fields=LICENSE COMMIT" -P "$(dirname "$0")/../../cmake/facts.cmake") ||
  { echo "$0: the release's facts are not known" >&2; exit 1; }
{ read -r licence; read -r commit; } <<<"$facts"

# python_says SCRIPT: what the Python SCRIPT prints of $bom, with $schemas, $release and $licence.
python_says() { "$python" -c "$1" "$bom" "$schemas" "$release" "$licence" 2>&1; }

equals 'it is valid against the CycloneDX 1.6 schema' "$(python_says '
import json, os, sys, urllib.parse, warnings
import jsonschema
warnings.simplefilter("ignore", DeprecationWarning)
bom, schemas = sys.argv[1:3]
def local(uri):
    name = os.path.basename(urllib.parse.urlparse(uri).path)
    if ".SNAPSHOT." not in name:
        name = name.replace(".schema.json", ".SNAPSHOT.schema.json")
    return json.load(open(os.path.join(schemas, name)))
schema = json.load(open(os.path.join(schemas, "bom-1.6.SNAPSHOT.schema.json")))
resolver = jsonschema.RefResolver("", schema, handlers={"http": local, "https": local})
validator = jsonschema.Draft7Validator(schema, resolver=resolver, format_checker=jsonschema.FormatChecker())
document = json.load(open(bom))
if document.get("specVersion") != "1.6":
    print("specVersion is", document.get("specVersion"))
for error in validator.iter_errors(document):
    print("/".join(map(str, error.absolute_path)), error.message)
')" ''

# The files at the release's top; SHA256SUMS also lists those of the APT repository, apt/.
listed=$(sed 's/^\([0-9a-f]*\)  \(.*\)$/\2 \1/' "$release/SHA256SUMS" | grep -v "^${bom##*/} " | grep -v '^[^ ]*/' |
  LC_ALL=C sort)
equals 'it names every package of SHA256SUMS with its SHA-256' "$(python_says '
import json, sys
document = json.load(open(sys.argv[1]))
for c in document["components"]:
    if c["type"] == "file":
        print(c["name"], *[h["content"] for h in c.get("hashes", []) if h["alg"] == "SHA-256"])
' | LC_ALL=C sort)" "$listed"

equals "each executable is this program's, of its commit, under $licence, with its parts and tools" "$(python_says '
import json, sys
document = json.load(open(sys.argv[1]))
refs = {c["bom-ref"]: c for c in document["components"]}
depends = {d["ref"]: d.get("dependsOn", []) for d in document["dependencies"]}
version = document["metadata"]["component"]["version"]
for c in document["components"]:
    if c["type"] != "application" or not c["bom-ref"].startswith("hello:"):
        continue
    properties = {}
    for p in c.get("properties", []):
        properties.setdefault(p["name"], []).append(p["value"])
    faults = []
    if c.get("version") != version: faults.append("version " + str(c.get("version")))
    if c.get("licenses") != [{"license": {"id": sys.argv[4]}}]: faults.append("licence")
    parts = [refs[r] for r in depends.get(c["bom-ref"], [])]
    if not any("linked" in p["properties"][0]["value"] for p in parts if p.get("properties")): faults.append("nothing linked")
    if not any(p["name"] in ("msvcrt.dll", "ucrtbase.dll", "musl-dev", "wasi-libc") or p["name"].startswith(("libc6", "musl (")) for p in parts): faults.append("no C library")
    if len(properties.get("hello:made-with", [])) < 2: faults.append("no compiler and linker")
    if faults: print(c["bom-ref"], faults)
    print(properties.get("hello:commit", ["none"])[0])
' | sort -u)" "$commit"

# The C runtime DLL that the bill names for each Windows ZIP's hello.exe, against the DLLs that
# hello.exe's import table names, as pefile reads it: a line for each ZIP, its name,
# the DLLs imported (but KERNEL32.dll) and the DLLs named, each list joined by commas.
windows_runtimes() {
  python_says '
import json, os, sys, zipfile
import pefile
document = json.load(open(sys.argv[1]))
refs = {c["bom-ref"]: c for c in document["components"]}
depends = {d["ref"]: d.get("dependsOn", []) for d in document["dependencies"]}
def imported_dlls(image):
    pe = pefile.PE(data=image, fast_load=True)
    pe.parse_data_directories([pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    return [entry.dll.decode() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
for c in document["components"]:
    if c["type"] != "file" or not (c["name"].endswith(".zip") and "-windows-" in c["name"]):
        continue
    with zipfile.ZipFile(os.path.join(sys.argv[3], c["name"])) as package:
        dlls = imported_dlls(package.read("hello.exe"))
    imported = sorted(d for d in dlls if d.lower() != "kernel32.dll")
    named = sorted({refs[p]["name"] for e in depends.get(c["bom-ref"], []) for p in depends.get(e, [])
        if refs[p]["name"].endswith(".dll")})
    print(c["name"], ",".join(imported) or "-", ",".join(named) or "-")
'
}
if reads runtimes windows_runtimes; then
  while read -r zip imported named; do
    equals "it names the C runtime that hello.exe in $zip imports" "$named" "$imported"
  done <<<"$runtimes"
fi

# musl here, as dpkg has it, against the version that the bill names for each architecture: Debian's
# musl-dev of that architecture, or where musl was built from Debian's source package, the version
# of this machine's own musl-dev, which its recipe pins (cmake/runtimes/musl/setup.sh).
musls() {
  python_says '
import json, sys
for c in json.load(open(sys.argv[1]))["components"]:
    if c["name"] == "musl-dev":
        print(c["purl"].split("arch=")[1], c["version"])
    elif c["name"].startswith("musl ("):
        print("source", c["version"])
'
}
if reads named musls; then
  while read -r arch version; do
    if [ "$arch" = source ]; then
      equals "the musl built from source that it names is of the version of this machine's musl-dev" \
        "$version" "$(dpkg-query -W -f='${Version}' "musl-dev:$(dpkg --print-architecture)" 2>&1)"
    else
      equals "the musl it names for $arch is the one installed" "$version" \
        "$(dpkg-query -W -f='${Version}' "musl-dev:$arch" 2>&1)"
    fi
  done <<<"$named"
fi

finish
