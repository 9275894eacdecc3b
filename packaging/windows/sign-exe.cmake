# Run by cpack on the staged files before it packs them. hello.exe gets its PE checksum and is
# signed here, after cpack has stripped it, so that the ZIP and the MSI hold the signed program.
# Signing writes a new file with the packer's umask, so the mode is set again at the end.
include("${CMAKE_CURRENT_LIST_DIR}/authenticode.cmake")
set(program "${CPACK_TEMPORARY_DIRECTORY}/hello.exe")
if(NOT CPACK_HELLO_PEFILE_PYTHON)
  message(FATAL_ERROR "hello.exe cannot get its PE checksum: no python3 with pefile (Debian: python3-pefile) "
    "was found when the build was configured")
endif()
execute_process(COMMAND "${CPACK_HELLO_PEFILE_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/pe-checksum.py" "${program}"
  COMMAND_ERROR_IS_FATAL ANY)
hello_authenticode("${program}")
file(CHMOD "${program}" PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
