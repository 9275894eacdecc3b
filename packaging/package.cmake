# Sets up the packages, hello-<version>-<system>-<architecture>[-static], stripped, each with a
# .sha256 file beside it. Windows gets a ZIP of the files themselves, other systems a tarball that
# holds one folder named after the package. Static Linux builds also make a .deb, which installs on
# any Debian or Ubuntu since it needs no particular C library. x86-64 Windows builds also make an
# MSI where msitools and libmsi's Python bindings are installed.
# Every entry is dated by the last commit, owned by root and listed in order of its path, and no
# mode depends on the packer's umask (archives.cmake).
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" platform)
string(REGEX REPLACE "-(amd64|x64)$" "-x86_64" platform "${platform}")
if(HELLO_STATIC AND NOT WIN32)
  string(APPEND platform -static)
endif()
# A WebAssembly module runs on any CPU: its package is the module itself (wasm.cmake).
if(WASI)
  set(platform wasi)
endif()
set(package_name "${PROJECT_NAME}-${PROJECT_VERSION}-${platform}")
set(CPACK_PACKAGE_FILE_NAME "${package_name}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VENDOR "${HELLO_PUBLISHER}")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(WASI)
  # The package is the program alone, the module itself, which wasm.cmake names after the package.
  # The generator also writes what it knows of the packaging, this build folder's path among it, to
  # a JSON file named after CPACK_PACKAGE_FILE_NAME: a name apart from the packages'.
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_COMPONENTS_ALL program)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/wasm.cmake")
  set(CPACK_HELLO_PACKAGE_NAME "${package_name}")
  set(CPACK_PACKAGE_FILE_NAME cpack-external)
  # The module is linked stripped, and strip(1) cannot read it.
  set(CPACK_STRIP_FILES OFF)
else()
  set(CPACK_GENERATOR TGZ)
endif()

set(CPACK_HELLO_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/commit.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/folder-modes.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/archives.cmake")
# GNU tar packs the tarballs and the .deb's control files again in a fixed order (--sort=name,
# from 1.28 on).
function(hello_tar_sorts result tar)
  execute_process(COMMAND "${tar}" --sort=name --owner=root:0 -cf /dev/null -T /dev/null
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
find_program(TAR_PROGRAM NAMES gtar tar VALIDATOR hello_tar_sorts DOC "GNU tar 1.28 or later")
find_program(GZIP_PROGRAM gzip)
set(CPACK_HELLO_TAR "${TAR_PROGRAM}")
set(CPACK_HELLO_GZIP "${GZIP_PROGRAM}")
if(NOT WIN32 AND NOT WASI AND NOT (TAR_PROGRAM AND GZIP_PROGRAM))
  message(STATUS "No GNU tar 1.28 or later, or no gzip, found: cpack cannot make the tarball")
endif()
if(HELLO_STATIC AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include("${CMAKE_CURRENT_LIST_DIR}/debian/deb.cmake")
endif()
# hello_find_python(VAR CODE DOC): the first python3 on PATH that runs CODE, such as an import of
# a module that a Debian package installs. A python3 from pyenv or a venv may come first on PATH
# and lack it.
function(hello_python_runs result python)
  # `code` is hello_find_python's, which calls this through find_program.
  execute_process(COMMAND "${python}" -c "${code}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
function(hello_find_python var code doc)
  find_program(${var} NAMES python3 VALIDATOR hello_python_runs DOC "${doc}")
endfunction()
if(WIN32)
  # Signing is for the release step, with keys from the environment: see windows/authenticode.cmake.
  find_program(OSSLSIGNCODE_PROGRAM osslsigncode)
  set(CPACK_HELLO_OSSLSIGNCODE "${OSSLSIGNCODE_PROGRAM}")
  find_program(OPENSSL_PROGRAM openssl)
  set(CPACK_HELLO_OPENSSL "${OPENSSL_PROGRAM}")
  hello_find_python(PEFILE_PYTHON "import pefile"
    "A Python with pefile (Debian: python3-pefile), which sets hello.exe's PE checksum")
  set(CPACK_HELLO_PEFILE_PYTHON "${PEFILE_PYTHON}")
  list(APPEND CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/windows/sign-exe.cmake")
endif()
# The installer is x86-64's; ARM64's build packs the ZIP alone.
if(WIN32 AND platform MATCHES "-x86_64$")
  find_program(WIXL_PROGRAM wixl)
  find_program(MSIBUILD_PROGRAM msibuild)
  hello_find_python(MSI_PYTHON "import gi; gi.require_version('Libmsi', '1.0')"
    "A Python with libmsi's bindings (Debian: python3-gi, gir1.2-libmsi-1.0), which date the MSI")
  if(WIXL_PROGRAM AND MSIBUILD_PROGRAM AND MSI_PYTHON)
    set(CPACK_HELLO_WIXL "${WIXL_PROGRAM}")
    set(CPACK_HELLO_MSIBUILD "${MSIBUILD_PROGRAM}")
    set(CPACK_HELLO_MSI_PYTHON "${MSI_PYTHON}")
    # The version resource's, which a package of another CPACK_PACKAGE_VERSION keeps.
    set(CPACK_HELLO_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
    list(APPEND CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/windows/msi.cmake")
    set(msi_package "${package_name}.msi")
  else()
    message(STATUS "No wixl, msibuild (msitools) or libmsi's Python bindings found: no Windows installer is made")
  endif()
endif()
include(CPack)
