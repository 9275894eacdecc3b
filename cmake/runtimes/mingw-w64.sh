# Builds mingw-w64's headers and C runtime from Debian's source package mingw-w64, for the
# runtimes that Debian 12 ships no package of: ARM64 (aarch64-w64-mingw32/setup.sh) and the
# Universal C Runtime (ucrt/setup.sh). Source it after apt-cache.sh and apt_cache, whose apt state
# fetches the source.
#
# The runtime is always built from this one version of the source package, so that a Debian point
# release cannot change hello.exe unnoticed. The sysroot records it in source-version.
crt_version=10.0.0-3
mingw_runtimes=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# mingw_runtime NAME SYSROOT HOST RUNTIME: builds the headers and the C runtime for HOST into
# SYSROOT. RUNTIME is the import library that becomes libmsvcrt.a, which programs link by default:
# msvcrt, or ucrtbase for the Universal C Runtime. x86-64 is built with mingw-w64's GCC, ARM64
# with Clang and LLVM's tools (and aarch64-w64-mingw32/chkstk.S). NAME starts the messages.
mingw_runtime() {
  local name=$1 sysroot=$2 host=$3 runtime=$4 work=$2.build tarball
  local -a compiler
  # At most four jobs: the machines that build this are often shared.
  local jobs=$(nproc)
  [ "$jobs" -le 4 ] || jobs=4
  # Built without debug information (-g is configure's default), which would carry the build
  # folder's path into every executable. GCC also leaves out its version string (-fno-ident),
  # 32 bytes in every object that a program links: together they would push hello.exe over 16 KiB.
  case $host in
  x86_64-w64-mingw32) compiler=(--enable-lib64 --disable-lib32 CC=$host-gcc "CFLAGS=-O2 -fno-ident") ;;
  aarch64-w64-mingw32)
    compiler=(--enable-libarm64 --disable-lib32 --disable-lib64 --disable-libarm32
      CC="clang --target=$host --sysroot=$sysroot" CFLAGS=-O2 AR=llvm-ar RANLIB=llvm-ranlib DLLTOOL=llvm-dlltool) ;;
  *) echo "$name: no recipe for mingw-w64's runtime on $host" >&2; return 1 ;;
  esac
  rm -rf "$work" "$sysroot"
  mkdir -p "$work/source" "$work/headers" "$work/crt"
  (cd "$work/source" && apt_get source --download-only "mingw-w64=$crt_version") >"$work/source.log" 2>&1 || {
    cat "$work/source.log" >&2
    echo "$name: Debian's archive has no mingw-w64 $crt_version, the source package that this tree" \
      "builds the C runtime from (cmake/runtimes/mingw-w64.sh)" >&2
    return 1
  }
  for tarball in "$work"/source/mingw-w64_*.orig.tar.*; do
    [ "${tarball%.asc}" != "$tarball" ] || tar -xf "$tarball" -C "$work/source" --strip-components=1
  done
  {
    (cd "$work/headers" && ../source/mingw-w64-headers/configure --host="$host" --prefix="$sysroot" \
      --with-default-msvcrt="$runtime" && make install) &&
      (cd "$work/crt" && ../source/mingw-w64-crt/configure --host="$host" --prefix="$sysroot" \
        --with-default-msvcrt="$runtime" "${compiler[@]}" && make -j"$jobs" && make install)
  } >"$work/build.log" 2>&1 || { tail -50 "$work/build.log" >&2; return 1; }
  if [ "$host" = aarch64-w64-mingw32 ]; then
    # clang's MinGW driver links libgcc and libgcc_eh, which have no ARM64 build here: libgcc gets
    # the one routine it would give this program, and libgcc_eh stays empty (nothing unwinds).
    clang --target="$host" -c "$mingw_runtimes/aarch64-w64-mingw32/chkstk.S" -o "$work/chkstk.o"
    llvm-ar rcs "$sysroot/lib/libgcc.a" "$work/chkstk.o"
    llvm-ar rcs "$sysroot/lib/libgcc_eh.a"
  fi
  rm -rf "$work"
  echo "mingw-w64 $crt_version" >"$sysroot/source-version"
}
