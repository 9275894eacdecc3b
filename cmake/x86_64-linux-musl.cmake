# Builds Linux x86-64 executables against musl (Debian: musl-tools) instead of glibc, with the
# host's GCC or Clang: musl's headers in place of the system's, and its start files and libc.a
# ahead of glibc's. musl is the C library made for small static programs, so this toolchain links
# statically (HELLO_STATIC); the executables run on any x86-64 Linux.
#
# Only C's headers are musl's: libstdc++'s are written for glibc, so no C++ header can be used.
# GCC's own start files (crtbeginS.o, libgcc) serve either C library.
find_path(MUSL_INCLUDE_DIR stdio.h
  PATHS /usr/include/x86_64-linux-musl /usr/lib/musl/include /usr/local/musl/include
  NO_DEFAULT_PATH
  DOC "musl's C headers")
# rcrt1.o is musl's start file for static PIE executables.
find_path(MUSL_LIBRARY_DIR rcrt1.o
  PATHS /usr/lib/x86_64-linux-musl /usr/lib/musl/lib /usr/local/musl/lib
  NO_DEFAULT_PATH
  DOC "musl's start files and libc.a")
if(NOT MUSL_INCLUDE_DIR OR NOT MUSL_LIBRARY_DIR)
  message(FATAL_ERROR "musl is not installed, so the static build cannot be made: install it "
    "(Debian: apt-get install musl-tools) or pass -DMUSL_INCLUDE_DIR=... and -DMUSL_LIBRARY_DIR=...")
endif()

set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem ${MUSL_INCLUDE_DIR}")
# -B puts musl's folder first where the compiler looks for start files and libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${MUSL_LIBRARY_DIR}")

set(HELLO_STATIC ON CACHE BOOL "Link statically: musl's dynamic loader is not the system's")
