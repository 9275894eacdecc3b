# What cpack takes of the commit it packs, read before it makes each package: its time and its id,
# from git, or from the file COMMIT ("TIME ID") that the source release carries in git's place.
# CPack's archive generators date every entry by SOURCE_DATE_EPOCH when it is set: here the
# commit's time, so that two builds of one commit, wherever and whenever they are made, pack the
# same bytes. An epoch from the environment wins; a source tree with neither git's history nor
# COMMIT packs with the files' own dates.
set(commit_time "")
set(CPACK_HELLO_COMMIT "")
if(EXISTS "${CPACK_HELLO_SOURCE_DIR}/COMMIT")
  file(READ "${CPACK_HELLO_SOURCE_DIR}/COMMIT" commit)
  if(NOT commit MATCHES "^([0-9]+) ([0-9a-f]+)\n$")
    message(FATAL_ERROR "${CPACK_HELLO_SOURCE_DIR}/COMMIT should hold the commit's time and id")
  endif()
  set(commit_time "${CMAKE_MATCH_1}")
  set(CPACK_HELLO_COMMIT "${CMAKE_MATCH_2}")
elseif(CPACK_HELLO_GIT)
  execute_process(
    COMMAND "${CPACK_HELLO_GIT}" -C "${CPACK_HELLO_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # The Windows installer's package code is derived from the commit.
  execute_process(
    COMMAND "${CPACK_HELLO_GIT}" -C "${CPACK_HELLO_SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE CPACK_HELLO_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND commit_time MATCHES "^[0-9]+$")
  set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
endif()
if(NOT CPACK_HELLO_COMMIT MATCHES "^[0-9a-f]+$")
  set(CPACK_HELLO_COMMIT "")
endif()

# A ZIP and the MSI's cabinet store their entries' times as local times: here in UTC, so that the
# packer's time zone does not show in their bytes.
set(ENV{TZ} UTC)
