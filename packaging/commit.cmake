# What cpack takes of the commit it packs, read before it makes each package: its time and its id
# (cmake/facts.cmake). CPack's archive generators date every entry by SOURCE_DATE_EPOCH when it is
# set: here the commit's time, so that two builds of one commit, wherever and whenever they are
# made, pack the same bytes. An epoch from the environment wins; a source tree with neither git's
# history nor COMMIT packs with the files' own dates.
#
# A ZIP and the MSI's cabinet store their entries' times as local times: here in UTC, so that the
# packer's time zone does not show in their bytes. Set first: the C library may read the time zone
# only once, when it first formats a time, and facts.cmake formats the release date.
set(ENV{TZ} UTC)
include("${CPACK_HELLO_SOURCE_DIR}/cmake/facts.cmake")
hello_commit()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND HELLO_COMMIT_TIME)
  set(ENV{SOURCE_DATE_EPOCH} "${HELLO_COMMIT_TIME}")
endif()
# The Windows installer's package code is derived from the commit.
set(CPACK_HELLO_COMMIT "${HELLO_COMMIT}")
