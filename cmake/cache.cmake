# hello_cache_folder(OUT NAME): NAME's folder in the cache that every build tree and every clone
# on this machine share, hello/NAME in the user's cache folder (XDG_CACHE_HOME, or ~/.cache).
function(hello_cache_folder out name)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(${out} "$ENV{XDG_CACHE_HOME}/hello/${name}" PARENT_SCOPE)
  else()
    set(${out} "$ENV{HOME}/.cache/hello/${name}" PARENT_SCOPE)
  endif()
endfunction()
