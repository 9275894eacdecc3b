# Cross-compiles for Windows on ARM64 with Clang and lld (Debian: clang lld llvm), against
# mingw-w64's C runtime built for ARM64 from Debian's source package, and runs what it builds,
# tests included, under Debian's arm64 Wine in QEMU (Debian: qemu-user). Debian 12 ships neither
# for this target: aarch64-w64-mingw32/setup.sh makes both once, in HELLO_ARM64_CACHE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(triple aarch64-w64-mingw32)

include("${CMAKE_CURRENT_LIST_DIR}/../cache.cmake")
hello_cache_folder(folder windows-arm64)
set(HELLO_ARM64_CACHE "${folder}" CACHE PATH
  "Where the ARM64 C runtime and Wine are made, once for every build tree")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HELLO_ARM64_CACHE)

foreach(tool unshare clang ld.lld llvm-ar llvm-dlltool qemu-aarch64)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "windows-arm64 needs ${tool}: install it (Debian: apt-get install "
      "util-linux clang lld llvm qemu-user)")
  endif()
endforeach()
execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../runtimes/aarch64-w64-mingw32/setup.sh" "${HELLO_ARM64_CACHE}"
  OUTPUT_VARIABLE made OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT IS_DIRECTORY "${made}")
  message(FATAL_ERROR "windows-arm64: the C runtime or Wine could not be made in ${HELLO_ARM64_CACHE}")
endif()

# The program needs nothing of a C++ library, and there is none for this target; nor is there a
# shared libgcc, which clang's driver asks for unless the link is static. Every link needs these
# and lld, CMake's own checks included, so they go with the compiler: options listed there are
# kept whatever CMAKE_EXE_LINKER_FLAGS a user gives, and Clang takes them silently when compiling.
set(CMAKE_CXX_COMPILER clang++ -fuse-ld=lld -nostdlib++ -static)
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(HELLO_CXX_TARGET ${triple} CACHE INTERNAL "The compiler's target, which the bill of materials asks it of")
# MINGW_RUNTIME: msvcrt (default) links msvcrt.dll; ucrt links the Universal C Runtime, with
# mingw-w64 built for it by runtimes/ucrt/setup.sh. Wine is the same for both.
set(MINGW_RUNTIME msvcrt CACHE STRING "The C runtime: msvcrt or ucrt")
set_property(CACHE MINGW_RUNTIME PROPERTY STRINGS msvcrt ucrt)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MINGW_RUNTIME HELLO_UCRT_CACHE)
if(MINGW_RUNTIME STREQUAL "ucrt")
  hello_ucrt_sysroot(CMAKE_SYSROOT ${triple})
elseif(MINGW_RUNTIME STREQUAL "msvcrt")
  set(CMAKE_SYSROOT "${made}/sysroot")
else()
  message(FATAL_ERROR "MINGW_RUNTIME is msvcrt or ucrt, not '${MINGW_RUNTIME}'")
endif()
set(HELLO_ARM64_SYSROOT "${CMAKE_SYSROOT}" CACHE INTERNAL "The C runtime that this tree builds with")
# LLVM's tools, where binutils cannot read or write an ARM64 PE file.
find_program(CMAKE_RC_COMPILER NAMES llvm-windres llvm-windres-14 REQUIRED)
set(CMAKE_RC_FLAGS_INIT "--target=${triple} -I ${CMAKE_SYSROOT}/include")
find_program(CMAKE_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
find_program(CMAKE_STRIP NAMES llvm-strip llvm-strip-14 REQUIRED)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# QEMU starts the guest's heap straight after Wine's loader, never over Windows' shared user data,
# so this Wine needs no setarch -R (x86_64-w64-mingw32.cmake says why that one does).
set(CMAKE_CROSSCOMPILING_EMULATOR "${made}/bin/wine")
