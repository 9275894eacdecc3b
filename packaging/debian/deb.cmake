# The Debian package of a static build: hello-vorn_<version>-1_<debian-arch>.deb, laid out as
# Debian's policy asks (/usr/bin, the manual page and changelog compressed, a machine-readable
# copyright file), so that lintian finds nothing to report beyond the overrides that the package
# carries.
#
# Debian's archive has a package named hello of its own, another program, which apt would take
# for a later version of ours. Ours is named hello-vorn, and still installs the command hello.
# Both ship /usr/bin/hello and its manual page, so ours conflicts with the archive's and replaces
# it: installing one removes the other.
set(deb_name hello-vorn)
set(HELLO_DEB_MAINTAINER "${HELLO_PUBLISHER} <maintainers@hello.example>" CACHE STRING
  "The Maintainer field of the Debian package")

# Debian's name for the CPU comes from the Linux toolchain's table of targets.
if(NOT HELLO_TARGET_DEBIAN)
  message(STATUS "No Debian architecture is known for ${CMAKE_SYSTEM_PROCESSOR} without the toolchain "
    "cmake/toolchains/linux.cmake: no Debian package is made")
  return()
endif()
set(debian_arch "${HELLO_TARGET_DEBIAN}")

# gzip and GNU tar come from package.cmake.
if(NOT GZIP_PROGRAM OR NOT TAR_PROGRAM)
  message(STATUS "No gzip, or no GNU tar 1.28 or later, found: no Debian package is made")
  return()
endif()

# The Debian changelog comes from the release notes, signed by the maintainer that the package
# names. The notes themselves go in as the upstream changelog, changelog.gz, where Debian keeps
# them. gzip -n leaves out the name and time, so that the files repeat byte for byte.
include("${CMAKE_CURRENT_LIST_DIR}/changelog.cmake")
set(debian_dir "${CMAKE_CURRENT_BINARY_DIR}/debian")
hello_debian_changelog("${debian_dir}/changelog" ${deb_name} "${HELLO_DEB_MAINTAINER}" changelog_entries)
add_custom_command(OUTPUT "${debian_dir}/hello.1.gz" "${debian_dir}/changelog.Debian.gz" "${debian_dir}/changelog.gz"
  COMMAND "${GZIP_PROGRAM}" -9n -c "${CMAKE_CURRENT_BINARY_DIR}/hello.1" > "${debian_dir}/hello.1.gz"
  COMMAND "${GZIP_PROGRAM}" -9n -c "${debian_dir}/changelog" > "${debian_dir}/changelog.Debian.gz"
  COMMAND "${GZIP_PROGRAM}" -9n -c "${PROJECT_SOURCE_DIR}/${HELLO_NEWS_FILE}" > "${debian_dir}/changelog.gz"
  DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/hello.1" "${debian_dir}/changelog" "${PROJECT_SOURCE_DIR}/${HELLO_NEWS_FILE}"
  COMMENT "Compressing the manual page, the changelog and the release notes for the Debian package")
add_custom_target(debian_files ALL
  DEPENDS "${debian_dir}/hello.1.gz" "${debian_dir}/changelog.Debian.gz" "${debian_dir}/changelog.gz")

# lintian expects the first upload of a package to close the bug that asked for it. This package
# is not uploaded to Debian, so it closes none; the override is only valid while there is one entry.
file(READ "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" overrides)
if(changelog_entries EQUAL 1)
  string(APPEND overrides "initial-upload-closes-no-bugs [usr/share/doc/${deb_name}/changelog.Debian.gz:1]\n")
endif()
file(WRITE "${debian_dir}/lintian-overrides.new" "${overrides}")
configure_file("${debian_dir}/lintian-overrides.new" "${debian_dir}/lintian-overrides" COPYONLY)
file(REMOVE "${debian_dir}/lintian-overrides.new")

# The .comment section names the compilers of the program and of its C library, which nothing
# reads at run time: removed from the packaged executable, as Debian's own packages have it.
if(CMAKE_OBJCOPY)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/hello\" COMMAND_ERROR_IS_FATAL ANY)"
    COMPONENT debian EXCLUDE_FROM_ALL)
endif()
install(FILES "${debian_dir}/hello.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT debian EXCLUDE_FROM_ALL)
configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright.in" "${debian_dir}/copyright" @ONLY)
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${debian_dir}/changelog.Debian.gz" "${debian_dir}/changelog.gz"
  "${debian_dir}/copyright"
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${deb_name} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES "${debian_dir}/lintian-overrides"
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${deb_name}
  COMPONENT debian EXCLUDE_FROM_ALL)

# The .deb holds what a plain install installs, except that Debian's copyright file, changelog and
# compressed manual page take the place of the licence and the plain page. All its components go
# into one package. normalize-deb.cmake then sets its Installed-Size and packs it again.
list(APPEND CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program debian)
list(APPEND CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/normalize-deb.cmake")
set(deb_package "${deb_name}_${PROJECT_VERSION}-1_${debian_arch}.deb")
set(CPACK_DEBIAN_PACKAGE_NAME ${deb_name})
set(CPACK_DEBIAN_PACKAGE_CONFLICTS hello)
set(CPACK_DEBIAN_PACKAGE_REPLACES hello)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${debian_arch}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HELLO_DEB_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${HELLO_SUMMARY}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "hello writes 'Hello World!' and then 'Hello Vorn!' to
standard output, 23 bytes with nothing between them and no line break after
them, and exits with status 0. It ignores its arguments and never reads
standard input; its own code reads no file and no environment variable.")
