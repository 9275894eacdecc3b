# The packages: archives named hello-<version>-<system>-<architecture>[-static], stripped, each
# with a SHA-256 file beside it: a ZIP for Windows that unpacks to the files themselves, a tarball
# elsewhere that unpacks to a folder of the package's name. A static Linux build also makes a
# Debian package, which needs no particular C library and so installs on any Debian or Ubuntu.
# Their entries are dated by the last commit, and their modes do not depend on the packer's umask.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" platform)
string(REGEX REPLACE "-(amd64|x64)$" "-x86_64" platform "${platform}")
if(HELLO_STATIC AND NOT WIN32)
  string(APPEND platform -static)
endif()
set(package_name "${PROJECT_NAME}-${PROJECT_VERSION}-${platform}")
set(CPACK_PACKAGE_FILE_NAME "${package_name}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR TGZ)
endif()
if(HELLO_STATIC AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include("${CMAKE_CURRENT_LIST_DIR}/debian.cmake")
endif()

find_package(Git QUIET)
set(CPACK_HELLO_GIT "${GIT_EXECUTABLE}")
set(CPACK_HELLO_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpack-config.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/modes.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/deb-modes.cmake")
include(CPack)
