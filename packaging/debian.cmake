# The Debian package of a static build: hello_<version>-1_<debian-arch>.deb, laid out as Debian's
# policy asks (/usr/bin, the manual page and changelog compressed, a machine-readable copyright
# file), so that lintian finds nothing to report beyond the overrides that the package carries.
set(HELLO_DEB_MAINTAINER "hello maintainers <maintainers@hello.example>" CACHE STRING
  "The Maintainer field of the Debian package")

# Debian's names for the CPUs.
set(debian_arch "${CMAKE_SYSTEM_PROCESSOR}")
foreach(pair x86_64=amd64 aarch64=arm64 armv7=armhf i686=i386 ppc64le=ppc64el)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 cpu)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL cpu)
    list(GET pair 1 debian_arch)
  endif()
endforeach()

find_program(GZIP_PROGRAM gzip)
if(NOT GZIP_PROGRAM)
  message(STATUS "No gzip found: no Debian package is made")
  return()
endif()

# The changelog is signed by the maintainer that the package names. gzip -n leaves out the name
# and time, so that the files repeat byte for byte.
set(debian_dir "${CMAKE_CURRENT_BINARY_DIR}/debian")
configure_file("${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in" "${debian_dir}/changelog" @ONLY)
add_custom_command(OUTPUT "${debian_dir}/hello.1.gz" "${debian_dir}/changelog.Debian.gz"
  COMMAND "${GZIP_PROGRAM}" -9n -c "${CMAKE_CURRENT_BINARY_DIR}/hello.1" > "${debian_dir}/hello.1.gz"
  COMMAND "${GZIP_PROGRAM}" -9n -c "${debian_dir}/changelog" > "${debian_dir}/changelog.Debian.gz"
  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/hello.1" "${debian_dir}/changelog"
  COMMENT "Compressing the manual page and changelog for the Debian package")
add_custom_target(debian_files ALL DEPENDS "${debian_dir}/hello.1.gz" "${debian_dir}/changelog.Debian.gz")

# The .comment section names the compilers of the program and of its C library, which nothing
# reads at run time: removed from the packaged executable, as Debian's own packages have it.
if(CMAKE_OBJCOPY)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/hello\" COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()
install(FILES "${debian_dir}/hello.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES "${debian_dir}/changelog.Debian.gz" "${CMAKE_CURRENT_LIST_DIR}/debian/copyright"
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/lintian-overrides"
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME hello
  COMPONENT debian EXCLUDE_FROM_ALL)

list(APPEND CPACK_GENERATOR DEB)
set(deb_package "hello_${PROJECT_VERSION}-1_${debian_arch}.deb")
set(CPACK_DEBIAN_PACKAGE_NAME hello)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${debian_arch}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HELLO_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write two greetings to standard output")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "hello writes 'Hello World!' and then 'Hello Vorn!' to
standard output, 23 bytes with nothing between them and no line break after
them, and exits with status 0. It ignores its arguments and never reads
standard input, the environment or any file.")
