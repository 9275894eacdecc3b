# Run by cpack on the staged files before it packs them: hello.exe gets its PE checksum (where the
# linker left it out) and is signed here, after cpack has stripped it, so that the ZIP and the MSI
# hold the signed program. The signed copy is a new file, made with the packer's umask: it gets
# back the mode that installing gave the program.
include("${CMAKE_CURRENT_LIST_DIR}/authenticode.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pe-checksum.cmake")
set(program "${CPACK_TEMPORARY_DIRECTORY}/hello.exe")
if(CMAKE_HOST_UNIX)
  hello_pe_checksum("${program}")
endif()
hello_authenticode("${program}")
file(CHMOD "${program}" PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
