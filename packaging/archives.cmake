# Run by cpack after it has made a tarball or a ZIP, before it copies the package out and writes
# its checksum. CPack's archive generators add entries in the order the filesystem lists them and
# record the packing user as their owner, so the same files packed on another filesystem or by
# another user give other bytes. The package is made again here with its entries sorted by path
# and owned by root:
# - a tarball with GNU tar, from the staged files, with the folder named after the package as its
#   first entry;
# - a ZIP with windows/zip.py, from CPack's own ZIP, without the extra fields that carry the
#   packer's user and group.
# Dates are CPack's: SOURCE_DATE_EPOCH where commit.cmake or the environment sets it.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(CPACK_GENERATOR STREQUAL "TGZ" AND package MATCHES "\\.tar\\.gz$")
    if(NOT CPACK_HELLO_TAR OR NOT CPACK_HELLO_GZIP)
      message(FATAL_ERROR "${package} cannot be packed in a fixed order: no GNU tar 1.28 or later, or "
        "no gzip, was found when the build was configured")
    endif()
    set(mtime "")
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      set(mtime "--mtime=@$ENV{SOURCE_DATE_EPOCH}")
    endif()
    get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
    get_filename_component(parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
    if(NOT top STREQUAL CPACK_PACKAGE_FILE_NAME)
      message(FATAL_ERROR "cpack staged ${package}'s files in ${CPACK_TEMPORARY_DIRECTORY}, not in a "
        "folder named ${CPACK_PACKAGE_FILE_NAME}")
    endif()
    execute_process(
      COMMAND "${CPACK_HELLO_TAR}" --format=ustar --sort=name --owner=root:0 --group=root:0 ${mtime}
        -C "${parent}" -cf - "${top}"
      COMMAND "${CPACK_HELLO_GZIP}" -9n
      OUTPUT_FILE "${package}.new"
      COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME "${package}.new" "${package}")
  elseif(CPACK_GENERATOR STREQUAL "ZIP" AND package MATCHES "\\.zip$")
    execute_process(COMMAND "${CPACK_HELLO_PEFILE_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/windows/zip.py" "${package}"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
