# Run by cpack on the packages it has made, before it copies them out and writes their checksums.
# cpack writes a .deb's members as files first, so the ar headers record modes from the packer's
# umask. strip-nondeterminism sets each member's mode to 644 (755 where it is executable), its
# owner to 0 and its time to SOURCE_DATE_EPOCH (0 without it), so that the package's bytes do
# not depend on who packed it.
set(timestamp "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(timestamp --timestamp "$ENV{SOURCE_DATE_EPOCH}")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND "${CPACK_HELLO_STRIP_NONDETERMINISM}" --type ar --normalizers +ar ${timestamp} "${package}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
