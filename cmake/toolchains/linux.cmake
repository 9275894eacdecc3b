# Builds for Linux on any CPU that Debian releases for, against glibc or musl, natively or with
# Debian's cross compilers (g++-<triple>). What is built for another CPU runs, tests included,
# under QEMU's user mode (Debian: qemu-user).
#
#   HELLO_ARCH  the CPU, by the names in cmake/targets.cmake (default: this host's)
#   HELLO_LIBC  glibc (default) or musl (Debian: musl-tools natively, musl-dev:<debian-arch> for
#               another CPU, or for a CPU that Debian 12 has no musl-dev for, musl built from
#               Debian's source package by cmake/runtimes/musl/setup.sh); musl is the C library made for small
#               static programs, so a musl build links statically (HELLO_STATIC), and the
#               executable runs on any Linux of its CPU. MUSL_INCLUDE_DIR and MUSL_LIBRARY_DIR
#               point the build at a musl of one's own.

include("${CMAKE_CURRENT_LIST_DIR}/../targets.cmake")
hello_host_cpu(host_arch)
set(HELLO_ARCH "${host_arch}" CACHE STRING "The CPU to build for")
set(HELLO_LIBC glibc CACHE STRING "The C library: glibc or musl")
set_property(CACHE HELLO_LIBC PROPERTY STRINGS glibc musl)
# try_compile reads this file again, in a project of its own that sees no cache of ours: it is
# given every setting that this file reads or finds.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HELLO_ARCH HELLO_LIBC HELLO_CROSS_CXX QEMU_PROGRAM
  HELLO_MUSL_CACHE MUSL_INCLUDE_DIR MUSL_LIBRARY_DIR)

# The CPU's row of the table, HELLO_TARGET_<field> for each of hello_linux_target_fields, which
# the packaging and the tests take too.
hello_linux_target("${HELLO_ARCH}")
if(NOT HELLO_TARGET_CPU)
  string(REGEX REPLACE " +[^;]*" "" known "${hello_linux_targets}")
  list(JOIN known ", " known)
  message(FATAL_ERROR "HELLO_ARCH is '${HELLO_ARCH}'; this toolchain knows ${known} "
    "(cmake/targets.cmake)")
endif()
set(triple "${HELLO_TARGET_TRIPLE}")
set(qemu "${HELLO_TARGET_QEMU}")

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
  set(musl "${HELLO_TARGET_MUSL}")
  if(musl STREQUAL "-")
    message(FATAL_ERROR "Debian has no musl for ${HELLO_ARCH}: build it against glibc")
  endif()
  # Where Debian 12's archive has no musl-dev for the CPU, cmake/runtimes/musl/setup.sh builds Debian's source
  # package for it, once for every build tree, unless the build is pointed at a musl of one's own.
  # It is asked at every configure, which keeps its folder from going as unused.
  if(musl MATCHES "^source:(.+)$")
    set(musl "${CMAKE_MATCH_1}")
    include("${CMAKE_CURRENT_LIST_DIR}/../cache.cmake")
    hello_cache_folder(folder musl)
    set(HELLO_MUSL_CACHE "${folder}" CACHE PATH
      "Where musl is built from Debian's source package, once for every build tree")
    string(FIND "${MUSL_LIBRARY_DIR}" "${HELLO_MUSL_CACHE}/" in_cache)
    if((NOT MUSL_INCLUDE_DIR AND NOT MUSL_LIBRARY_DIR) OR in_cache EQUAL 0)
      execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../runtimes/musl/setup.sh" "${HELLO_MUSL_CACHE}"
          "${HELLO_TARGET_DEBIAN}" "${musl}"
        OUTPUT_VARIABLE made OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
      if(failed OR NOT IS_DIRECTORY "${made}")
        message(FATAL_ERROR "musl for ${HELLO_ARCH} could not be built in ${HELLO_MUSL_CACHE} "
          "(cmake/runtimes/musl/setup.sh): install what it names, or pass -DMUSL_INCLUDE_DIR=... and "
          "-DMUSL_LIBRARY_DIR=...")
      endif()
      set(MUSL_INCLUDE_DIR "${made}/include" CACHE PATH "musl's C headers" FORCE)
      set(MUSL_LIBRARY_DIR "${made}/lib" CACHE PATH "musl's start files and libc.a" FORCE)
    endif()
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
  # Folders given by hand are taken as they are: they must hold what the search above looks for.
  if(NOT EXISTS "${MUSL_INCLUDE_DIR}/stdio.h" OR NOT EXISTS "${MUSL_LIBRARY_DIR}/rcrt1.o")
    message(FATAL_ERROR "MUSL_INCLUDE_DIR (${MUSL_INCLUDE_DIR}) must hold musl's stdio.h, and "
      "MUSL_LIBRARY_DIR (${MUSL_LIBRARY_DIR}) its start file for static PIEs, rcrt1.o")
  endif()
  # Only C's headers are musl's: libstdc++'s are written for glibc, so no C++ header can be used.
  # GCC's own start files (crtbeginS.o, libgcc) serve either C library; -B puts musl's folder
  # first where the compiler looks for start files and libraries. The project puts these on its
  # targets rather than in CMAKE_CXX_FLAGS, which a user's own flags would replace.
  set(HELLO_LIBC_COMPILE_OPTIONS -nostdinc -isystem "${MUSL_INCLUDE_DIR}")
  set(HELLO_LIBC_LINK_OPTIONS "-B${MUSL_LIBRARY_DIR}")
  set(HELLO_STATIC ON CACHE BOOL "Link statically: musl's dynamic loader is not the system's")
elseif(NOT HELLO_LIBC STREQUAL "glibc")
  message(FATAL_ERROR "HELLO_LIBC is glibc or musl, not '${HELLO_LIBC}'")
endif()
