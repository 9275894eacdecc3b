# Cross-compiles for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-win32) and runs
# what it builds, tests included, under Wine (Debian: wine64).
#
#   MINGW_COMPILER  gcc (default): mingw-w64's GCC and binutils; or clang: Clang and lld (Debian:
#                   clang lld) against the same mingw-w64 headers and libraries
#   MINGW_RUNTIME   msvcrt (default): Debian's mingw-w64, which links msvcrt.dll; or ucrt: the
#                   Universal C Runtime, with mingw-w64 built for it by runtimes/ucrt/setup.sh
#                   (GCC only for now)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(MINGW_COMPILER gcc CACHE STRING "The compiler: gcc or clang")
set_property(CACHE MINGW_COMPILER PROPERTY STRINGS gcc clang)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MINGW_COMPILER)
if(MINGW_COMPILER STREQUAL "clang")
  set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(HELLO_CXX_TARGET ${triple} CACHE INTERNAL "The compiler's target, which the bill of materials asks it of")
  # Clang does not look in the folder of mingw-w64's GCC, which holds libgcc and libgcc_eh.
  execute_process(COMMAND ${triple}-gcc -print-libgcc-file-name
    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT EXISTS "${libgcc}")
    message(FATAL_ERROR "Clang links against mingw-w64's GCC libraries, and ${triple}-gcc did not "
      "name them: install it (Debian: apt-get install gcc-mingw-w64-x86-64-win32)")
  endif()
  get_filename_component(libgcc_dir "${libgcc}" DIRECTORY)
  # Every link needs lld and that folder, CMake's own checks included, so they go with the
  # compiler: options listed there are kept whatever CMAKE_EXE_LINKER_FLAGS a user gives.
  # Compiling takes them too, and Clang would warn that they go unused there.
  set(CMAKE_CXX_COMPILER clang++ --start-no-unused-arguments -fuse-ld=lld "-L${libgcc_dir}"
    --end-no-unused-arguments)
  # binutils reads the PE headers in the tests; LLVM's objdump prints them otherwise.
  set(CMAKE_OBJDUMP ${triple}-objdump CACHE FILEPATH "")
elseif(MINGW_COMPILER STREQUAL "gcc")
  set(CMAKE_C_COMPILER ${triple}-gcc)
  set(CMAKE_CXX_COMPILER ${triple}-g++)
else()
  message(FATAL_ERROR "MINGW_COMPILER is gcc or clang, not '${MINGW_COMPILER}'")
endif()
set(CMAKE_RC_COMPILER ${triple}-windres)

set(MINGW_RUNTIME msvcrt CACHE STRING "The C runtime: msvcrt or ucrt")
set_property(CACHE MINGW_RUNTIME PROPERTY STRINGS msvcrt ucrt)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MINGW_RUNTIME HELLO_UCRT_CACHE)
if(MINGW_RUNTIME STREQUAL "ucrt")
  if(NOT MINGW_COMPILER STREQUAL "gcc")
    message(FATAL_ERROR "MINGW_RUNTIME=ucrt is built with GCC only (MINGW_COMPILER=gcc)")
  endif()
  include("${CMAKE_CURRENT_LIST_DIR}/../cache.cmake")
  hello_ucrt_sysroot(sysroot ${triple})
  set(HELLO_UCRT_SYSROOT "${sysroot}" CACHE INTERNAL "The UCRT runtime that this tree builds with")
  # GCC has no sysroot of its own here, so --sysroot changes nothing. Instead, keep GCC's list of
  # system include folders but swap Debian's msvcrt headers for the UCRT ones, in the same place:
  # libstdc++'s wrappers find the C headers with #include_next, which depends on that order.
  execute_process(COMMAND ${triple}-g++ -xc++ -E -v -
    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE said RESULT_VARIABLE failed)
  string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)\nEnd of search list.*" "\\1" said "${said}")
  string(REGEX REPLACE "[ \n]+" ";" folders "${said}")
  set(flags -nostdinc)
  set(swapped FALSE)
  foreach(folder IN LISTS folders)
    if(NOT folder)
      continue()
    endif()
    get_filename_component(folder "${folder}" REALPATH)
    if(folder STREQUAL "/usr/${triple}/include")
      set(folder "${sysroot}/include")
      set(swapped TRUE)
    endif()
    # Joined to its folder: CMake drops repeated options from a target's list.
    list(APPEND flags "-isystem${folder}")
  endforeach()
  if(NOT swapped)
    message(FATAL_ERROR "windows-ucrt: ${triple}-g++ does not search /usr/${triple}/include, so the UCRT "
      "headers have no place to go")
  endif()
  # -B finds the start files (crt2.o) and -L the libraries in the UCRT runtime first.
  # CMakeLists.txt puts these on the targets, where a user's own CMAKE_CXX_FLAGS and
  # CMAKE_EXE_LINKER_FLAGS add to them rather than replace them. CMake's own checks build
  # against msvcrt.dll, which works as well for them.
  set(HELLO_LIBC_COMPILE_OPTIONS ${flags})
  set(HELLO_LIBC_LINK_OPTIONS "-B${sysroot}/lib/" "-L${sysroot}/lib")
  set(CMAKE_RC_FLAGS_INIT "-I ${sysroot}/include")
elseif(NOT MINGW_RUNTIME STREQUAL "msvcrt")
  message(FATAL_ERROR "MINGW_RUNTIME is msvcrt or ucrt, not '${MINGW_RUNTIME}'")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian keeps the 64-bit loader out of PATH, in Wine's own library folder.
find_program(WINE_PROGRAM NAMES wine64 wine
  PATHS /usr/lib/wine /usr/lib64/wine /opt/wine-stable/bin
  DOC "Wine, which runs the Windows executables on this host")
if(NOT WINE_PROGRAM)
  message(FATAL_ERROR "Wine is not installed, so the Windows executables cannot run here: "
    "install it (Debian: apt-get install wine64) or pass -DWINE_PROGRAM=/path/to/wine64")
endif()
# Wine's loader has a fixed address (0x7d000000), and Debian's Wine has no preloader to reserve
# Windows' own addresses before Linux maps anything: Linux starts the loader's heap at a random
# address up to 1 GiB past its image, and about once in 8,000 processes that heap holds
# 0x7ffe0000, where Windows keeps its shared user data, and the process ends at its start with
# "failed to map the shared user data: c0000018". Without address randomisation (setarch -R) the
# heap starts straight after the image, far below. The emulator is a launcher that runs Wine so.
find_program(SETARCH_PROGRAM setarch DOC "setarch (util-linux), which runs Wine without address randomisation")
if(NOT SETARCH_PROGRAM)
  message(FATAL_ERROR "setarch is not installed, without which Wine fails to start now and then: "
    "install it (Debian: apt-get install util-linux)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine")
configure_file("${CMAKE_CURRENT_LIST_DIR}/../runners/wine.in" "${CMAKE_CROSSCOMPILING_EMULATOR}" @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The tests start and stop Wine's own server, beside its loader.
get_filename_component(wine_dir "${WINE_PROGRAM}" DIRECTORY)
find_program(WINESERVER_PROGRAM NAMES wineserver wineserver64 HINTS "${wine_dir}" NO_DEFAULT_PATH
  DOC "Wine's server, which the Windows tests start and stop")
