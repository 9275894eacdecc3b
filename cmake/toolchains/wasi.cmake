# Builds hello.wasm, a WebAssembly module for WASI (preview 1), with Clang 14 and wasm-ld against
# Debian's wasi-libc and libc++ for wasm32, and binaryen's optimiser after the link (Debian:
# clang-14 lld-14 wasi-libc libc++-dev-wasm32 libclang-rt-dev-wasm32 binaryen). What it builds runs,
# tests included, under Node.js's node:wasi (Node 20 or later).
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_SYSTEM_VERSION 1)
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
set(triple wasm32-wasi)

# Clang 14's own: Debian's libc++ and compiler-rt for wasm32 are those of LLVM 14.
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(HELLO_CXX_TARGET ${triple} CACHE INTERNAL "The compiler's target, which the bill of materials asks it of")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--strip-all")

# Clang's driver runs binaryen's wasm-opt after the link whenever it finds one on PATH and the link
# is given an -O level, so the module would change with whether binaryen is installed. Here the
# link is given none (the compile's flags stay off its command line), and wasm-opt always runs
# after it, for a smaller module. It also drops proc_exit, which the start-up imports only to exit
# with a status other than 0.
find_program(HELLO_WASM_OPT wasm-opt)
if(NOT HELLO_WASM_OPT)
  message(FATAL_ERROR "wasi needs binaryen's wasm-opt: install it (Debian: apt-get install binaryen)")
endif()
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_CXX_COMPILER> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>"
  "\"${HELLO_WASM_OPT}\" -Oz <TARGET> -o <TARGET>")

find_program(NODE_PROGRAM node DOC "Node.js, whose node:wasi runs the modules on this host")
if(NOT NODE_PROGRAM)
  message(FATAL_ERROR "wasi runs its tests under Node.js's node:wasi: install Node.js 20 or later")
endif()
# Node marks node:wasi as experimental and says so on stderr at every start, unless told not to.
set(CMAKE_CROSSCOMPILING_EMULATOR "${NODE_PROGRAM};--no-warnings;${CMAKE_CURRENT_LIST_DIR}/../runners/wasi/node.mjs")
