# The Linux CPUs that the project builds for, one row each, and what the build, the tests, the
# packaging and CI need to know of each. Adding a CPU is a row here; cmake/presets/generate.cmake
# writes its presets from it (doc/contributing.md).
#
#   CPU      the project's name for it: HELLO_ARCH, the presets' and the packages' names
#   triple   GNU's, which names Debian's cross compiler (g++-<triple>) and its C library folder
#   musl     musl's folder in Debian's multiarch (musl-dev:<debian>); source:<folder> where Debian
#            12's archive has no musl-dev for the CPU, and cmake/runtimes/musl/setup.sh builds Debian's own musl
#            source package for it; or - where there is neither
#   QEMU     QEMU's user mode program, qemu-<QEMU>
#   Debian   Debian's architecture, which names the .deb and the multiarch packages
#   ELF      its executables' ELF class, byte order and machine (e_machine), by which a kernel's
#            binfmt_misc hands them to QEMU (armv7's and armel's are the same: qemu-arm runs both)
#   OCI      its platform in a container image's index: architecture, and variant or -

#  CPU       triple                   musl                       QEMU      Debian    ELF        OCI
set(hello_linux_targets
  "x86_64    x86_64-linux-gnu         x86_64-linux-musl          x86_64    amd64     64 le 62   amd64 -"
  "aarch64   aarch64-linux-gnu        aarch64-linux-musl         aarch64   arm64     64 le 183  arm64 v8"
  "armv7     arm-linux-gnueabihf      arm-linux-musleabihf       arm       armhf     32 le 40   arm v7"
  "armel     arm-linux-gnueabi        arm-linux-musleabi         arm       armel     32 le 40   arm v5"
  "i686      i686-linux-gnu           i386-linux-musl            i386      i386      32 le 3    386 -"
  "ppc64le   powerpc64le-linux-gnu    powerpc64le-linux-musl     ppc64le   ppc64el   64 le 21   ppc64le -"
  "s390x     s390x-linux-gnu          s390x-linux-musl           s390x     s390x     64 be 22   s390x -"
  "mips64el  mips64el-linux-gnuabi64  mips64el-linux-musl        mips64el  mips64el  64 le 8    mips64le -"
  "mipsel    mipsel-linux-gnu         mipsel-linux-musl          mipsel    mipsel    32 le 8    mipsle -"
  "riscv64   riscv64-linux-gnu        source:riscv64-linux-musl  riscv64   riscv64   64 le 243  riscv64 -")
set(hello_linux_target_fields CPU TRIPLE MUSL QEMU DEBIAN ELF_CLASS ELF_ORDER ELF_MACHINE OCI_ARCH OCI_VARIANT)

# hello_linux_target(CPU): sets HELLO_TARGET_<field> for CPU's row, or HELLO_TARGET_CPU to
# NOTFOUND when the table has no such CPU.
function(hello_linux_target cpu)
  set(HELLO_TARGET_CPU NOTFOUND PARENT_SCOPE)
  foreach(row IN LISTS hello_linux_targets)
    string(REGEX MATCHALL "[^ ]+" row "${row}")
    list(GET row 0 name)
    if(name STREQUAL cpu)
      foreach(field IN LISTS hello_linux_target_fields)
        list(POP_FRONT row value)
        set(HELLO_TARGET_${field} "${value}" PARENT_SCOPE)
      endforeach()
    endif()
  endforeach()
endfunction()

# hello_host_cpu(OUT): this host's CPU, by the table's names rather than uname's.
function(hello_host_cpu out)
  set(cpu "${CMAKE_HOST_SYSTEM_PROCESSOR}")
  if(NOT cpu)
    execute_process(COMMAND uname -m OUTPUT_VARIABLE cpu OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  string(REGEX REPLACE "^(amd64|x64)$" "x86_64" cpu "${cpu}")
  string(REGEX REPLACE "^arm64$" "aarch64" cpu "${cpu}")
  string(REGEX REPLACE "^(armv7.*|armv8l|armhf)$" "armv7" cpu "${cpu}")
  string(REGEX REPLACE "^armv[4-6].*$" "armel" cpu "${cpu}")
  string(REGEX REPLACE "^i[3-6]86$" "i686" cpu "${cpu}")
  string(REGEX REPLACE "^mips64$" "mips64el" cpu "${cpu}")
  string(REGEX REPLACE "^mips$" "mipsel" cpu "${cpu}")
  set(${out} "${cpu}" PARENT_SCOPE)
endfunction()

# Run as a script, it prints the table for shell scripts, a CPU a line: "host" for this host's CPU
# or "cross" for another, then the fields that -D fields="..." names (by the names above), all of
# them by default:   cmake -D "fields=CPU DEBIAN" -P cmake/targets.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  hello_host_cpu(host)
  if(NOT DEFINED fields)
    set(fields "${hello_linux_target_fields}")
  endif()
  string(REGEX MATCHALL "[^ ;]+" fields "${fields}")
  foreach(row IN LISTS hello_linux_targets)
    string(REGEX MATCH "^[^ ]+" cpu "${row}")
    hello_linux_target("${cpu}")
    if(cpu STREQUAL host)
      set(line host)
    else()
      set(line cross)
    endif()
    foreach(field IN LISTS fields)
      if(NOT DEFINED HELLO_TARGET_${field})
        message(FATAL_ERROR "The table of targets has no field ${field}: it has ${hello_linux_target_fields}")
      endif()
      string(APPEND line " ${HELLO_TARGET_${field}}")
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${line}")
  endforeach()
endif()
