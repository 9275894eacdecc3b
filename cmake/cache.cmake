# hello_cache_folder(OUT NAME): NAME's folder in the cache that every build tree and every clone
# on this machine share, hello/NAME in the user's cache folder (XDG_CACHE_HOME, or ~/.cache).
function(hello_cache_folder out name)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(${out} "$ENV{XDG_CACHE_HOME}/hello/${name}" PARENT_SCOPE)
  else()
    set(${out} "$ENV{HOME}/.cache/hello/${name}" PARENT_SCOPE)
  endif()
endfunction()

# hello_ucrt_sysroot(OUT TRIPLE): the headers and libraries of mingw-w64 for the Universal C
# Runtime on TRIPLE, which runtimes/ucrt/setup.sh builds once into the cache (or the folder that
# HELLO_UCRT_CACHE names).
function(hello_ucrt_sysroot out triple)
  hello_cache_folder(folder windows-ucrt)
  set(HELLO_UCRT_CACHE "${folder}" CACHE PATH "Where the UCRT runtime is built, once for every build tree")
  execute_process(COMMAND "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/runtimes/ucrt/setup.sh" "${HELLO_UCRT_CACHE}" ${triple}
    OUTPUT_VARIABLE sysroot OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR NOT IS_DIRECTORY "${sysroot}")
    message(FATAL_ERROR "The UCRT runtime for ${triple} could not be built in ${HELLO_UCRT_CACHE}")
  endif()
  set(${out} "${sysroot}" PARENT_SCOPE)
endfunction()
