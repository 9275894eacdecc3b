# What cpack takes of the commit it packs, read before it makes each package. CPack's archive
# generators date every entry by SOURCE_DATE_EPOCH when it is set: here the time of the last
# commit, so that two builds of one commit, wherever and whenever they are made, pack the same
# bytes. An epoch from the environment wins; a source
# tree that is not a git checkout packs with the files' own dates.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_HELLO_GIT)
  execute_process(
    COMMAND "${CPACK_HELLO_GIT}" -C "${CPACK_HELLO_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed
    ERROR_QUIET)
  if(NOT failed AND epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
# A ZIP and the MSI's cabinet store their entries' times as local times: here in UTC, so that the
# packer's time zone does not show in their bytes.
set(ENV{TZ} UTC)

# The Windows installer's package code is derived from the commit.
if(CPACK_HELLO_GIT)
  execute_process(
    COMMAND "${CPACK_HELLO_GIT}" -C "${CPACK_HELLO_SOURCE_DIR}" rev-parse HEAD
    OUTPUT_VARIABLE CPACK_HELLO_COMMIT
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()

