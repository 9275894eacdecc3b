# Run after hello.exe is linked: fails when it imports a C runtime other than the one that
# MINGW_RUNTIME asks for. Flags of the user's own can point the compiler and linker at another
# runtime's headers and libraries, and the program still builds and runs. The executable is then
# removed, so that the next build links it again and fails again, rather than keep it.
#
#   cmake -D OBJDUMP=objdump -D EXE=hello.exe -D RUNTIME=msvcrt|ucrt -P windows-runtime.cmake
if(RUNTIME STREQUAL "msvcrt")
  set(wanted msvcrt.dll)
elseif(RUNTIME STREQUAL "ucrt")
  set(wanted ucrtbase.dll)
else()
  message(FATAL_ERROR "RUNTIME is msvcrt or ucrt, not '${RUNTIME}'")
endif()

# objdump translates its headings, which are read below, into the builder's language.
set(ENV{LC_ALL} C)
execute_process(COMMAND "${OBJDUMP}" -p "${EXE}" OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}")
endif()
# binutils and LLVM both write "DLL Name: NAME" for each DLL of the import table.
string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${headers}")
list(TRANSFORM dlls REPLACE "^DLL Name: *" "")
list(TRANSFORM dlls STRIP)
set(runtimes "")
foreach(dll IN LISTS dlls)
  string(TOLOWER "${dll}" name)
  if(name MATCHES "^(msvcr[t0-9]*|ucrtbase|api-ms-win-crt-.*|vcruntime.*)\\.dll$")
    list(APPEND runtimes "${name}")
  endif()
endforeach()
if(NOT runtimes STREQUAL wanted)
  if(runtimes)
    list(JOIN runtimes ", " got)
  else()
    set(got "no C runtime DLL")
  endif()
  file(REMOVE "${EXE}")
  message(FATAL_ERROR "${EXE} imports ${got}, but MINGW_RUNTIME=${RUNTIME} builds against ${wanted}. "
    "Do your own CMAKE_CXX_FLAGS or CMAKE_EXE_LINKER_FLAGS name another runtime's headers or "
    "libraries? The executable is removed.")
endif()
