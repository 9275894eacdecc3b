# Links hello_build's users as static PIEs, and stops configuring where this toolchain cannot make
# one, rather than let a static build turn out dynamic.
#
# Not through POSITION_INDEPENDENT_CODE, whose -pie would follow -static-pie and make the link
# dynamic. The linker is told itself what -static-pie means: some GCC drivers (armhf's, armel's,
# mips64el's, mipsel's, riscv64's) take the option but pass the linker a dynamic link, which asks
# for glibc's loader.
set(static_pie_compile -fPIE)
set(static_pie_link -static-pie "LINKER:-static,--no-dynamic-linker,-z,text")

# A static PIE is position-independent (ELF type DYN) and has neither a dynamic loader (INTERP)
# nor a shared library (NEEDED). A small program linked so shows whether this toolchain makes one.
set(probe "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/static-pie")
file(WRITE "${probe}.cpp" "#include <stdio.h>\nint main() { printf(\"probe\"); return 0; }\n")
try_compile(linked "${probe}"
  SOURCES "${probe}.cpp"
  COMPILE_DEFINITIONS ${static_pie_compile} ${HELLO_LIBC_COMPILE_OPTIONS}
  LINK_OPTIONS ${static_pie_link} ${HELLO_LIBC_LINK_OPTIONS}
  OUTPUT_VARIABLE log
  COPY_FILE "${probe}.elf")
if(NOT linked)
  message(FATAL_ERROR "This toolchain cannot link a static PIE (-static-pie), which the static "
    "build is. The linker said:\n${log}")
endif()
if(CMAKE_READELF)
  # In the C locale, as readelf translates the headings that are read below.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${CMAKE_READELF}" -W --file-header --program-headers --dynamic "${probe}.elf"
    OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${CMAKE_READELF} could not read ${probe}.elf")
  endif()
  set(faults "")
  if(NOT headers MATCHES "Type: +DYN ")
    list(APPEND faults "it is not position-independent (ELF type DYN)")
  endif()
  if(headers MATCHES "\n +INTERP ")
    list(APPEND faults "it asks for a dynamic loader (INTERP)")
  endif()
  if(headers MATCHES "\\(NEEDED\\)")
    list(APPEND faults "it needs shared libraries (NEEDED)")
  endif()
  if(faults)
    list(JOIN faults "; " faults)
    message(FATAL_ERROR "This toolchain links -static-pie, but what it makes is no static PIE: "
      "${faults}. The static build would not start without the libraries of its build host. See "
      "${probe}.elf")
  endif()
else()
  message(STATUS "No readelf found: the static PIE that this toolchain links is not checked")
endif()

target_compile_options(hello_build INTERFACE ${static_pie_compile})
target_link_options(hello_build INTERFACE ${static_pie_link})
