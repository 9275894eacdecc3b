# Builds for Linux on any CPU that Debian releases for, against glibc or musl, natively or with
# Debian's cross compilers (g++-<triple>). What is built for another CPU runs, tests included,
# under QEMU's user mode (Debian: qemu-user).
#
#   HELLO_ARCH  the CPU, by the names in the table below (default: this host's)
#   HELLO_LIBC  glibc (default) or musl (Debian: musl-tools natively, musl-dev:<debian-arch> for
#               another CPU); musl is the C library made for small static programs, so a musl
#               build links statically (HELLO_STATIC), and the executable runs on any Linux of
#               its CPU.

# CPU       GNU triple               musl's folder           QEMU
set(hello_targets
  "x86_64   x86_64-linux-gnu         x86_64-linux-musl       x86_64"
  "aarch64  aarch64-linux-gnu        aarch64-linux-musl      aarch64"
  "armv7    arm-linux-gnueabihf      arm-linux-musleabihf    arm"
  "i686     i686-linux-gnu           i386-linux-musl         i386"
  "ppc64le  powerpc64le-linux-gnu    powerpc64le-linux-musl  ppc64le"
  "s390x    s390x-linux-gnu          s390x-linux-musl        s390x"
  "mips64el mips64el-linux-gnuabi64  mips64el-linux-musl     mips64el"
  "riscv64  riscv64-linux-gnu        riscv64-linux-musl      riscv64")

# This host's CPU, by the table's names rather than uname's.
set(host_arch "${CMAKE_HOST_SYSTEM_PROCESSOR}")
if(NOT host_arch)
  execute_process(COMMAND uname -m OUTPUT_VARIABLE host_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
string(REGEX REPLACE "^(amd64|x64)$" "x86_64" host_arch "${host_arch}")
string(REGEX REPLACE "^arm64$" "aarch64" host_arch "${host_arch}")
string(REGEX REPLACE "^(armv7.*|armv8l|armhf)$" "armv7" host_arch "${host_arch}")
string(REGEX REPLACE "^i[3-6]86$" "i686" host_arch "${host_arch}")
string(REGEX REPLACE "^mips64$" "mips64el" host_arch "${host_arch}")

set(HELLO_ARCH "${host_arch}" CACHE STRING "The CPU to build for")
set(HELLO_LIBC glibc CACHE STRING "The C library: glibc or musl")
set_property(CACHE HELLO_LIBC PROPERTY STRINGS glibc musl)
# try_compile reads this file again, in a project of its own that sees no cache of ours.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HELLO_ARCH HELLO_LIBC)

unset(triple)
foreach(row IN LISTS hello_targets)
  string(REGEX MATCHALL "[^ ]+" row "${row}")
  list(GET row 0 arch)
  if(arch STREQUAL HELLO_ARCH)
    list(GET row 1 triple)
    list(GET row 2 musl)
    list(GET row 3 qemu)
  endif()
endforeach()
if(NOT DEFINED triple)
  message(FATAL_ERROR "HELLO_ARCH is '${HELLO_ARCH}'; this toolchain knows x86_64, aarch64, armv7, "
    "i686, ppc64le, s390x, mips64el and riscv64")
endif()

if(NOT HELLO_ARCH STREQUAL host_arch)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR "${HELLO_ARCH}")
  find_program(HELLO_CROSS_CXX ${triple}-g++)
  find_program(QEMU_PROGRAM qemu-${qemu} DOC "QEMU's user mode for ${HELLO_ARCH}")
  if(NOT HELLO_CROSS_CXX OR NOT QEMU_PROGRAM)
    message(FATAL_ERROR "Building for ${HELLO_ARCH} on this ${host_arch} host needs ${triple}-g++ "
      "and qemu-${qemu} to run the tests (Debian: apt-get install g++-${triple} qemu-user)")
  endif()
  set(CMAKE_CXX_COMPILER "${HELLO_CROSS_CXX}")
  # Debian's cross C libraries live in /usr/<triple>, where QEMU is told to look for the
  # dynamic loader and the shared libraries.
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QEMU_PROGRAM}")
  if(IS_DIRECTORY "/usr/${triple}")
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L "/usr/${triple}")
  endif()
endif()

if(HELLO_LIBC STREQUAL "musl")
  if(HELLO_ARCH STREQUAL "riscv64")
    message(FATAL_ERROR "Debian 12 has no musl for riscv64: build it against glibc")
  endif()
  # Debian's multiarch folders first, then Arch's and a build of one's own in /usr/local.
  find_path(MUSL_INCLUDE_DIR stdio.h
    PATHS /usr/include/${musl} /usr/lib/musl/include /usr/local/musl/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "musl's C headers")
  # rcrt1.o is musl's start file for static PIE executables.
  find_path(MUSL_LIBRARY_DIR rcrt1.o
    PATHS /usr/lib/${musl} /usr/lib/musl/lib /usr/local/musl/lib
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "musl's start files and libc.a")
  if(NOT MUSL_INCLUDE_DIR OR NOT MUSL_LIBRARY_DIR)
    message(FATAL_ERROR "musl for ${HELLO_ARCH} is not installed, so the static build cannot be made: "
      "install it (Debian: apt-get install musl-tools, or musl-dev:<debian-arch> for another CPU) "
      "or pass -DMUSL_INCLUDE_DIR=... and -DMUSL_LIBRARY_DIR=...")
  endif()
  # Only C's headers are musl's: libstdc++'s are written for glibc, so no C++ header can be used.
  # GCC's own start files (crtbeginS.o, libgcc) serve either C library; -B puts musl's folder
  # first where the compiler looks for start files and libraries.
  set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem ${MUSL_INCLUDE_DIR}")
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${MUSL_LIBRARY_DIR}")
  set(HELLO_STATIC ON CACHE BOOL "Link statically: musl's dynamic loader is not the system's")
elseif(NOT HELLO_LIBC STREQUAL "glibc")
  message(FATAL_ERROR "HELLO_LIBC is glibc or musl, not '${HELLO_LIBC}'")
endif()
