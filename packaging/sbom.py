#!/usr/bin/env python3
"""The release's bill of materials, OUT/hello-VERSION.cdx.json (CycloneDX 1.6, JSON).

It names every package in OUT with its SHA-256, and for the executable of each build folder
given: this program (its version, commit and licence), what is linked into it (musl, mingw-w64's
C runtime, libgcc), what it loads at run time (glibc, msvcrt.dll), and the tools that made it
(compiler, linker, packagers), each with its version as dpkg's records on the building machine
give it. Written in one fixed form, dated by the commit, so that it repeats byte for byte.

usage: packaging/sbom.py OUT BUILD_DIR...
"""

import glob
import hashlib
import json
import os
import re
import subprocess
import sys
import uuid

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout.strip()


def commit():
    """The commit's time and id: the source release's COMMIT, or git's."""
    path = os.path.join(SOURCE, "COMMIT")
    if os.path.exists(path):
        time, ident = open(path).read().split()
        return int(time), ident
    return int(run("git", "-C", SOURCE, "log", "-1", "--format=%ct")), run("git", "-C", SOURCE, "rev-parse", "HEAD")


def debian_package(path):
    """The Debian package that holds PATH, and its version, from dpkg's records; None elsewhere."""
    if not path or not os.path.isabs(path) or not os.path.exists(path):
        return None
    real = os.path.realpath(path)
    # dpkg knows the files of a merged /usr by the names that the packages gave them.
    for candidate in (real, path, re.sub(r"^/usr/(s?bin|lib)/", r"/\1/", real)):
        owner = run("dpkg-query", "-S", candidate)
        if owner:
            name = owner.split(":")[0] if owner.count(":") == 1 else ":".join(owner.split(":")[:2])
            name = name.split(",")[0].strip()
            version = run("dpkg-query", "-W", "-f=${Version}", name)
            if version:
                return name, version
    return None


def cache(build):
    values = {}
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        sys.exit(f"{build} is no build folder: there is no CMakeCache.txt to tell what made its packages")
    for line in open(os.path.join(build, "CMakeCache.txt")):
        match = re.match(r"^([A-Za-z_0-9]+):[A-Z]+=(.*)$", line.rstrip("\n"))
        if match:
            values[match.group(1)] = match.group(2)
    # What the toolchain set without caching it, as CMake recorded the compiler it found.
    for recorded in glob.glob(os.path.join(build, "CMakeFiles", "*", "CMake*.cmake")):
        for line in open(recorded):
            match = re.match(r'^set\((CMAKE_CXX_COMPILER|CMAKE_LINKER|CMAKE_SYSTEM_NAME) "(.*)"\)$', line.strip())
            if match and match.group(2):
                values.setdefault(match.group(1), match.group(2))
    return values


class Bom:
    def __init__(self):
        self.components = {}
        self.tools = {}
        self.dependencies = {}

    def deb(self, found, kind, licence=None, how=None):
        """A component for a Debian package found by debian_package(); its bom-ref."""
        if not found:
            return None
        name, version = found
        package, _, arch = name.partition(":")
        ref = f"pkg:deb/debian/{package}@{version}" + (f"?arch={arch}" if arch else "")
        component = {"type": kind, "bom-ref": ref, "name": package, "version": version, "purl": ref}
        if licence:
            component["licenses"] = [{"expression": licence}]
        if how:
            component["properties"] = [{"name": "hello:part", "value": how}]
        (self.tools if kind == "application" and how is None else self.components)[ref] = component
        return ref

    def depends(self, ref, *on):
        self.dependencies.setdefault(ref, set()).update(o for o in on if o)


def executable(bom, build, version, ident):
    """The executable of BUILD, what is in it and what made it; its bom-ref."""
    values = cache(build)
    cxx = values.get("CMAKE_CXX_COMPILER", "")
    target = values.get("HELLO_CXX_TARGET", "")
    if values.get("HELLO_ARM64_SYSROOT"):
        values["CMAKE_SYSROOT"] = values["HELLO_ARM64_SYSROOT"]
    driver = [cxx] + ([f"--target={target}"] if target else []) + (
        [f"--sysroot={values['CMAKE_SYSROOT']}"] if values.get("CMAKE_SYSROOT") else [])
    windows = values.get("CMAKE_SYSTEM_NAME") == "Windows"
    name = "hello.exe" if windows else "hello"
    label = os.path.basename(os.path.normpath(build))
    ref = f"hello:{label}"
    bom.components[ref] = {
        "type": "application", "bom-ref": ref, "name": name, "version": version,
        "licenses": [{"license": {"id": "MIT"}}],
        "properties": [{"name": "hello:commit", "value": ident}, {"name": "hello:build", "value": label}],
    }
    compiler = bom.deb(debian_package(cxx), "application")
    linker = bom.deb(debian_package(values.get("CMAKE_LINKER")), "application")
    parts = []
    libgcc = run(*driver, "-print-libgcc-file-name")
    if not os.path.isabs(libgcc) and target:
        # Clang takes libgcc from the folder of the target's GCC, which it is told (-L).
        libgcc = run(f"{target}-gcc", "-print-libgcc-file-name")
    if values.get("CMAKE_SYSROOT") and libgcc.startswith(values["CMAKE_SYSROOT"]):
        # ARM64's libgcc.a is this project's own, and holds __chkstk alone.
        chkstk = "hello:chkstk"
        bom.components[chkstk] = {
            "type": "library", "bom-ref": chkstk, "name": "__chkstk (cmake/aarch64-w64-mingw32/chkstk.S)",
            "version": version, "licenses": [{"license": {"id": "MIT"}}],
            "properties": [{"name": "hello:part", "value": "linked into the executable"}]}
        parts.append(chkstk)
    else:
        parts.append(bom.deb(debian_package(libgcc), "library", GCC_RUNTIME, "linked into the executable"))
    if windows:
        recorded = os.path.join(values.get("CMAKE_SYSROOT", "/nonexistent"), "source-version")
        if os.path.exists(recorded):
            source, crt_version = open(recorded).read().split()
            crt = f"pkg:deb/debian/{source}@{crt_version}?arch=source"
            bom.components[crt] = {
                "type": "library", "bom-ref": crt, "name": f"{source} (C runtime for ARM64, built from source)",
                "version": crt_version, "purl": crt, "licenses": [{"expression": "ZPL-2.1"}],
                "properties": [{"name": "hello:part", "value": "linked into the executable"}]}
            parts.append(crt)
        else:
            parts.append(bom.deb(debian_package(run(*driver, "-print-file-name=crt2.o")), "library", "ZPL-2.1",
                                 "linked into the executable"))
        msvcrt = "windows:msvcrt.dll"
        bom.components[msvcrt] = {
            "type": "library", "bom-ref": msvcrt, "name": "msvcrt.dll", "supplier": {"name": "Microsoft"},
            "properties": [{"name": "hello:part", "value": "loaded at run time, part of Windows"}]}
        parts.append(msvcrt)
    elif values.get("HELLO_LIBC") == "musl":
        recorded = os.path.join(values["MUSL_LIBRARY_DIR"], "source-version")
        if os.path.exists(recorded):
            # Built from Debian's source package where Debian has no musl-dev (cmake/musl/setup.sh).
            source, musl_version = open(recorded).read().split()
            musl = f"pkg:deb/debian/{source}@{musl_version}?arch=source"
            bom.components[musl] = {
                "type": "library", "bom-ref": musl,
                "name": f"{source} (C library for {values.get('HELLO_ARCH')}, built from source)",
                "version": musl_version, "purl": musl, "licenses": [{"expression": "MIT"}],
                "properties": [{"name": "hello:part", "value": "linked into the executable"}]}
            parts.append(musl)
        else:
            parts.append(bom.deb(debian_package(os.path.join(values["MUSL_LIBRARY_DIR"], "libc.a")), "library", "MIT",
                                 "linked into the executable"))
    else:
        parts.append(bom.deb(debian_package(run(*driver, "-print-file-name=libc.so.6")), "library",
                             "LGPL-2.1-or-later", "loaded at run time"))
    bom.depends(ref, *parts)
    made_with = [t for t in (compiler, linker) if t]
    bom.components[ref]["properties"] += [{"name": "hello:made-with", "value": t} for t in made_with]
    return ref


def main():
    out, builds = sys.argv[1], sys.argv[2:]
    time, ident = commit()
    version = re.search(r"^\s*VERSION (\d[\d.]*)$", open(os.path.join(SOURCE, "CMakeLists.txt")).read(), re.M).group(1)
    bom = Bom()
    # The packagers: cpack, and what packs the source release and the container image; the MSI's
    # tools where there is one, and the signers where keys were given.
    tools = ["cmake", "gzip", "tar", "git", "sha256sum"]
    if any(package.endswith(".msi") for package in os.listdir(out)):
        tools += ["wixl", "msibuild"]
    if os.environ.get("HELLO_AUTHENTICODE_CERT"):
        tools.append("osslsigncode")
    if os.environ.get("HELLO_MINISIGN_KEY"):
        tools.append("minisign")
    for tool in tools:
        bom.deb(debian_package(run("sh", "-c", f"command -v {tool}")), "application")
    executables = {}
    for build in builds:
        executables[os.path.realpath(build)] = executable(bom, build, version, ident)

    name = f"hello-{version}.cdx.json"
    packages = []
    for package in sorted(os.listdir(out)):
        if package == name or package.startswith("SHA256SUMS") or package.endswith(".sha256"):
            continue
        digest = hashlib.sha256(open(os.path.join(out, package), "rb").read()).hexdigest()
        ref = f"package:{package}"
        bom.components[ref] = {"type": "file", "bom-ref": ref, "name": package,
                               "hashes": [{"alg": "SHA-256", "content": digest}]}
        packages.append(ref)
        held = [exe for build, exe in executables.items() if os.path.exists(os.path.join(build, package))]
        if package.endswith("-oci.tar"):
            held = [exe for build, exe in executables.items() if glob.glob(os.path.join(build, "hello-*-static.tar.gz"))]
        bom.depends(ref, *held)

    created = run("date", "-u", "-d", f"@{time}", "+%Y-%m-%dT%H:%M:%SZ")
    document = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "serialNumber": "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, f"hello {version} {ident}")),
        "version": 1,
        "metadata": {
            "timestamp": created,
            "tools": {"components": [bom.tools[k] for k in sorted(bom.tools)]},
            "component": {"type": "application", "bom-ref": "hello", "name": "hello", "version": version,
                          "licenses": [{"license": {"id": "MIT"}}],
                          "properties": [{"name": "hello:commit", "value": ident}]},
        },
        "components": [bom.components[k] for k in sorted(bom.components)],
        "dependencies": [{"ref": "hello", "dependsOn": sorted(packages)}] +
                        [{"ref": k, "dependsOn": sorted(v)} for k, v in sorted(bom.dependencies.items())],
    }
    with open(os.path.join(out, name), "w") as file:
        json.dump(document, file, indent=1, sort_keys=True)
        file.write("\n")
    print(f"{os.path.join(out, name)} names {len(packages)} packages")


main()
