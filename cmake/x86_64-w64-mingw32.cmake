# Cross-compiles for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-win32) and runs
# what it builds, tests included, under Wine (Debian: wine64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)
set(CMAKE_RC_COMPILER ${triple}-windres)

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
set(CMAKE_CROSSCOMPILING_EMULATOR "${WINE_PROGRAM}")
