# Run by cpack on the packages it has made, before it copies them out and writes their checksums.
# cpack builds a .deb from what the filesystem and the packer give it, and this mends the parts
# that would differ from one machine to another:
# - Installed-Size: cpack adds up the sizes that the filesystem reports, folders included (4 KiB
#   each on ext4, a few bytes on tmpfs). It is counted again from data.tar, as dpkg-gencontrol
#   counts it: each file's size in KiB, rounded up, and 1 KiB for each folder (the top one too),
#   link and other entry.
# - control.tar lists its files in the order cpack added them. It is packed again sorted by
#   path, owned by root.
# - The ar headers record the modes from the packer's umask and the time of packing. The ar
#   archive is written anew with mode 644, owner 0 and SOURCE_DATE_EPOCH (0 without it).
# data.tar itself is already sorted and owned by root.
set(epoch 0)
set(mtime "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(mtime "--mtime=@${epoch}")
endif()

# hello_pad(VAR TEXT WIDTH): TEXT with spaces after it up to WIDTH characters, as ar's fields are.
function(hello_pad var text width)
  string(LENGTH "${text}" length)
  if(length GREATER width)
    message(FATAL_ERROR "'${text}' does not fit an ar header field of ${width} characters")
  endif()
  math(EXPR missing "${width} - ${length}")
  string(REPEAT " " ${missing} spaces)
  set(${var} "${text}${spaces}" PARENT_SCOPE)
endfunction()

# hello_lines(VAR TEXT): TEXT's lines as a list. Every name in a .deb here is plain ASCII, without
# ";" or brackets, which a CMake list would mangle.
function(hello_lines var text)
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${CPACK_TOPLEVEL_DIRECTORY}/deb")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/control")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${package}"
    OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
  hello_lines(members "${members}")
  if(NOT members MATCHES "^debian-binary;control\\.tar\\.gz;data\\.tar\\.[a-z0-9]+$")
    message(FATAL_ERROR "${package} holds ${members}, not debian-binary, control.tar.gz and data.tar")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E chdir "${work}" "${CMAKE_COMMAND}" -E tar xf "${package}"
    COMMAND_ERROR_IS_FATAL ANY)
  list(GET members 2 data)

  execute_process(COMMAND "${CPACK_HELLO_TAR}" -tvf "${work}/${data}" --numeric-owner
    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  hello_lines(listing "${listing}")
  set(kib 1)
  foreach(line IN LISTS listing)
    if(line MATCHES " \\./$")
      # The top folder, counted above.
    elseif(line MATCHES "^-[^ ]* +[^ ]+ +([0-9]+) ")
      math(EXPR kib "${kib} + (${CMAKE_MATCH_1} + 1023) / 1024")
    elseif(line MATCHES "^h")
      # A hard link: its file is counted once, where it is listed first.
    elseif(line MATCHES "^.")
      math(EXPR kib "${kib} + 1")
    endif()
  endforeach()

  execute_process(COMMAND "${CPACK_HELLO_TAR}" -xpf "${work}/control.tar.gz" -C "${work}/control" --no-same-owner
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CPACK_HELLO_TAR}" -tf "${work}/control.tar.gz"
    OUTPUT_VARIABLE entries COMMAND_ERROR_IS_FATAL ANY)
  hello_lines(entries "${entries}")
  list(SORT entries)
  file(READ "${work}/control/control" control)
  if(NOT control MATCHES "\nInstalled-Size: [0-9]+\n")
    message(FATAL_ERROR "${package}'s control file has no Installed-Size to set")
  endif()
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control "${control}")
  file(WRITE "${work}/control/control" "${control}")
  execute_process(
    COMMAND "${CPACK_HELLO_TAR}" --format=gnu --owner=root:0 --group=root:0 ${mtime} --no-recursion
      -C "${work}/control" -cf - ${entries}
    COMMAND "${CPACK_HELLO_GZIP}" -9n
    OUTPUT_FILE "${work}/control.tar.gz"
    COMMAND_ERROR_IS_FATAL ANY)

  # "!<arch>\n", then each member after a header of name, time, owner, group, mode (octal) and
  # size, ending in "`\n"; a member of odd size is followed by "\n".
  set(parts "")
  set(before "!<arch>\n")
  foreach(member IN LISTS members)
    file(SIZE "${work}/${member}" size)
    hello_pad(name "${member}" 16)
    hello_pad(time "${epoch}" 12)
    hello_pad(owner 0 6)
    hello_pad(mode 100644 8)
    hello_pad(length "${size}" 10)
    file(WRITE "${work}/${member}.header" "${before}${name}${time}${owner}${owner}${mode}${length}`\n")
    list(APPEND parts "${work}/${member}.header" "${work}/${member}")
    math(EXPR odd "${size} % 2")
    set(before "")
    if(odd)
      set(before "\n")
    endif()
  endforeach()
  if(before)
    file(WRITE "${work}/end" "${before}")
    list(APPEND parts "${work}/end")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat ${parts} OUTPUT_FILE "${package}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${work}")
endforeach()
