# Run by cpack's External generator for a WASI build: the package is the module itself,
# hello-<version>-wasi.wasm, as the install stages it (the program component alone, package.cmake),
# with a SHA-256 file beside it.
set(module "${CPACK_TEMPORARY_DIRECTORY}/program/bin/hello.wasm")
if(NOT EXISTS "${module}")
  message(FATAL_ERROR "The install staged no program/bin/hello.wasm in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
set(package "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_HELLO_PACKAGE_NAME}.wasm")
file(COPY_FILE "${module}" "${package}")
set(CPACK_EXTERNAL_BUILT_PACKAGES "${package}")
