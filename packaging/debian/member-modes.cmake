# Run by cpack on the packages it has made, before it copies them out and writes their checksums.
# A .deb is an ar archive whose members (debian-binary, control.tar.gz, data.tar.gz) cpack writes
# as files first, with the packer's umask, and ar records their modes: set each to 0644, as
# dpkg-deb writes them, so that the package's bytes do not depend on the umask.
# The field as ar writes it (octal, padded with spaces), as the bytes that put-bytes.sh writes.
string(HEX "100644  " mode)
string(REGEX REPLACE ".." "0x\\0;" mode "${mode}")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  # After the 8-byte "!<arch>\n", each member is a 60-byte header (its mode at 40, 8 bytes; its
  # size at 48, 10 bytes) and its data, padded to an even length.
  set(offset 8)
  while(offset LESS size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 length)
    string(STRIP "${length}" length)
    math(EXPR mode_at "${offset} + 40")
    execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/../put-bytes.sh" "${package}" ${mode_at} ${mode}
      COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
  endwhile()
endforeach()
