# What CMake 3.25 does not know of WASI, which cmake/toolchains/wasi.cmake names as the system: a program is
# a WebAssembly module named .wasm, linked whole, with no shared libraries; and WASI is set, as
# WIN32 is for Windows.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
