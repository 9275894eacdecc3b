# Run by cpack after it has made the ZIP. Builds the Windows installer,
# hello-<version>-windows-x86_64.msi, from the same staged files, with its own .sha256 file.
#
# wixl cannot write an Environment table, a component's condition or a file's version, so msibuild
# adds the PATH entry and hello.exe's version afterwards. wixl also stamps the build time and a
# random package code, and the cabinet takes the files' own times. All three are set from the
# version and the last commit, so that the MSI repeats byte for byte.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
  return()
endif()
include("${CMAKE_CURRENT_LIST_DIR}/authenticode.cmake")

set(name "${CPACK_PACKAGE_FILE_NAME}.msi")
set(work "${CPACK_TOPLEVEL_DIRECTORY}/msi")
set(staged "${work}/staged")
set(msi "${work}/${name}")
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
file(REMOVE_RECURSE "${work}")
file(COPY "${CPACK_TEMPORARY_DIRECTORY}/" DESTINATION "${staged}")

# The product code changes with the version, as a major upgrade needs; the package code with
# every build of another commit. Both are name-based UUIDs in this installer's own namespace.
set(namespace 2D0342C8-578E-4E42-A73B-2784107BDD34)
string(UUID product_code NAMESPACE ${namespace} NAME "product ${CPACK_PACKAGE_VERSION}" TYPE SHA1 UPPER)
set(subject "${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION}")

if(epoch)
  execute_process(COMMAND touch -d "@${epoch}" "${staged}/hello.exe" "${staged}/README.md" "${staged}/NEWS.md"
    "${staged}/LICENSE.txt"
    COMMAND_ERROR_IS_FATAL ANY)
endif()
# The cabinet stores the files' times as local times, which commit.cmake makes UTC's. wixl
# takes the files' paths relative to where it runs.
execute_process(COMMAND "${CMAKE_COMMAND}" -E chdir "${work}" "${CPACK_HELLO_WIXL}" --arch x64 -o "${msi}"
  -D "Version=${CPACK_PACKAGE_VERSION}" -D "ProductCode=${product_code}"
  -D "Publisher=${CPACK_PACKAGE_VENDOR}" -D "Subject=${subject}"
  -D "Comments=${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" -D Staged=staged
  "${CMAKE_CURRENT_LIST_DIR}/hello.wxs"
  COMMAND_ERROR_IS_FATAL ANY)

# The PATH entry: put first on the system PATH (";[~]" keeps what is there after it) while the
# PathEntry component is installed, and taken out again when it is removed. Wine's msiexec takes
# out an entry that it appended ("[~];...") without its separator, leaving a ";" more on PATH at
# each removal, and an empty entry ends cmd's search; one put first goes with its own.
execute_process(COMMAND "${CPACK_HELLO_MSIBUILD}" "${msi}"
  -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
  -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PATH', '=-*PATH', '[INSTALLDIR];[~]', 'PathEntry')"
  -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
  -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
  -q "UPDATE `Component` SET `Condition` = 'ADD_TO_PATH = \"1\"' WHERE `Component` = 'PathEntry'"
  COMMAND_ERROR_IS_FATAL ANY)

# hello.exe's version and language, as its version resource gives them (src/hello.rc.in: U.S.
# English, 1033). Windows Installer compares them with an installed copy's on repair and upgrade,
# and a versioned file without a language fails the installer's validation (ICE60).
execute_process(COMMAND "${CPACK_HELLO_MSIBUILD}" "${msi}"
  -q "UPDATE `File` SET `Version` = '${CPACK_HELLO_FILE_VERSION}', `Language` = '1033' WHERE `File` = 'hello.exe'"
  COMMAND_ERROR_IS_FATAL ANY)

if(CPACK_HELLO_COMMIT)
  string(UUID package_code NAMESPACE ${namespace}
    NAME "package ${CPACK_PACKAGE_VERSION} ${CPACK_HELLO_COMMIT}" TYPE SHA1 UPPER)
  execute_process(
    COMMAND "${CPACK_HELLO_MSIBUILD}" "${msi}" -s "${subject}" "${CPACK_PACKAGE_VENDOR}" "x64;1033" "{${package_code}}"
    COMMAND_ERROR_IS_FATAL ANY)
endif()

if(epoch)
  execute_process(COMMAND "${CPACK_HELLO_MSI_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/msi-times.py" "${msi}" "${epoch}"
    COMMAND_ERROR_IS_FATAL ANY)
endif()

hello_authenticode("${msi}")

file(COPY_FILE "${msi}" "${CPACK_PACKAGE_DIRECTORY}/${name}")
file(SHA256 "${msi}" sum)
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/${name}.sha256" "${sum}  ${name}\n")
message(STATUS "- package: ${CPACK_PACKAGE_DIRECTORY}/${name} generated.")
message(STATUS "- checksum file: ${CPACK_PACKAGE_DIRECTORY}/${name}.sha256 generated.")
