# The release's facts, each kept here and nowhere else. CMakeLists.txt includes this file before
# project(), cpack's scripts include it when they pack, and scripts without a build ask for the
# facts by name (see the end).
#
#   NAME           the program's name, project()'s, which names the packages
#   VERSION        the release's version, project()'s
#   DESCRIPTION    what the program does, as a title says it: project()'s, the Windows version
#                  resource's and the installer's
#   SUMMARY        the same as the manual page's NAME line and Debian's synopsis write it
#   LICENSE        the licence, as an SPDX identifier
#   LICENSE_FILE   its text, a file at the top of the source tree
#   COPYRIGHT      the licence's copyright line, without its "Copyright (c) "
#   PUBLISHER      who makes the releases: the copyright holder that COPYRIGHT names, the Windows
#                  installer's manufacturer, the version resource's company, the .deb's maintainer
#   NEWS_FILE      the release notes, a file at the top of the source tree, newest release first
#   RELEASE_DATE   the release date, YYYY-MM-DD, from the heading of the notes' top section
#   RELEASE_EPOCH  that day at 00:00 UTC in seconds since 1970, which hello_date() formats
#   COMMIT         the commit's id and
#   COMMIT_TIME    its time in seconds since 1970, from the file COMMIT that a source release
#                  carries in git's place, or else from git; hello_commit() reads them, as they
#                  change with every commit and a build's configuration would keep them stale
set(HELLO_NAME hello)
set(HELLO_VERSION 1.0.0)
set(HELLO_DESCRIPTION "Writes two greetings to standard output")
set(HELLO_SUMMARY "write two greetings to standard output")
set(HELLO_LICENSE MIT)
set(HELLO_LICENSE_FILE LICENSE)
set(HELLO_NEWS_FILE NEWS.md)
set(HELLO_PUBLISHER "The hello authors")
set(hello_facts_fields
  NAME VERSION DESCRIPTION SUMMARY LICENSE LICENSE_FILE NEWS_FILE COPYRIGHT PUBLISHER RELEASE_DATE
  RELEASE_EPOCH COMMIT COMMIT_TIME)
get_filename_component(hello_facts_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

file(STRINGS "${hello_facts_top}/${HELLO_LICENSE_FILE}" HELLO_COPYRIGHT REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) " "" HELLO_COPYRIGHT "${HELLO_COPYRIGHT}")

# hello_epoch(OUT YYYY-MM-DD): that day at 00:00 UTC in seconds since 1970. This is the usual
# days-from-civil arithmetic, with March as the first month so that leap days come last.
function(hello_epoch out day)
  if(NOT day MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "${day} is not a date written YYYY-MM-DD")
  endif()
  math(EXPR y "${CMAKE_MATCH_1}")
  math(EXPR m "${CMAKE_MATCH_2}")
  math(EXPR d "${CMAKE_MATCH_3}")
  if(m LESS 3)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR days "365 * ${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${d} - 1 - 719468")
  math(EXPR seconds "${days} * 86400")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

# hello_date(OUT EPOCH FORMAT): the time EPOCH as string(TIMESTAMP)'s FORMAT writes it, in UTC.
function(hello_date out epoch format)
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP date "${format}" UTC)
  if(saved STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  endif()
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

# The release date is the one in the top heading of the release notes, "## VERSION (YYYY-MM-DD)".
# That heading must name this version, so a release cannot leave out its notes.
file(READ "${hello_facts_top}/${HELLO_NEWS_FILE}" hello_news)
if(NOT hello_news MATCHES "\n## ([^ \n]+) \\(([0-9-]+)\\)\n")
  message(FATAL_ERROR "${HELLO_NEWS_FILE} has no section headed \"## VERSION (YYYY-MM-DD)\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL HELLO_VERSION)
  message(FATAL_ERROR "The top section of ${HELLO_NEWS_FILE} is for ${CMAKE_MATCH_1}, but this is "
    "${HELLO_VERSION}: add a section for ${HELLO_VERSION} at the top")
endif()
set(HELLO_RELEASE_DATE "${CMAKE_MATCH_2}")
hello_epoch(HELLO_RELEASE_EPOCH "${HELLO_RELEASE_DATE}")
unset(hello_news)

# hello_commit(): sets HELLO_COMMIT and HELLO_COMMIT_TIME, or both to "" in a tree with neither
# COMMIT nor git's history. COMMIT holds what git's "log -1 --format='%ct %H'" prints, "TIME ID".
function(hello_commit)
  set(commit "")
  if(EXISTS "${hello_facts_top}/COMMIT")
    file(READ "${hello_facts_top}/COMMIT" commit)
    if(NOT commit MATCHES "^[0-9]+ [0-9a-f]+\n$")
      message(FATAL_ERROR "${hello_facts_top}/COMMIT should hold the commit's time and id, \"TIME ID\"")
    endif()
  else()
    find_program(git NAMES git NO_CACHE)
    if(git)
      execute_process(COMMAND "${git}" -C "${hello_facts_top}" log -1 "--format=%ct %H"
        OUTPUT_VARIABLE commit ERROR_QUIET)
    endif()
  endif()
  set(HELLO_COMMIT "" PARENT_SCOPE)
  set(HELLO_COMMIT_TIME "" PARENT_SCOPE)
  if(commit MATCHES "^([0-9]+) ([0-9a-f]+)\n$")
    set(HELLO_COMMIT_TIME "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(HELLO_COMMIT "${CMAKE_MATCH_2}" PARENT_SCOPE)
  endif()
endfunction()

# Run as a script, it prints the facts that -D fields="..." names, one a line in that order:
#   cmake -D "fields=VERSION COMMIT" -P cmake/facts.cmake
# and fails where one is not known. With -D commit_file=FILE it writes FILE for a source release
# instead: the commit's COMMIT, as hello_commit() reads it.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED commit_file)
    hello_commit()
    if(NOT HELLO_COMMIT)
      message(FATAL_ERROR "${hello_facts_top} is no git checkout: there is no commit to write")
    endif()
    file(WRITE "${commit_file}" "${HELLO_COMMIT_TIME} ${HELLO_COMMIT}\n")
    return()
  endif()
  list(JOIN hello_facts_fields " " known)
  if(NOT DEFINED fields)
    message(FATAL_ERROR "usage: cmake -D \"fields=FIELD...\" -P ${CMAKE_CURRENT_LIST_FILE}; the facts are ${known}")
  endif()
  string(REGEX MATCHALL "[^ ;]+" fields "${fields}")
  if(fields MATCHES "(^|;)COMMIT(_TIME)?(;|$)")
    hello_commit()
    if(NOT HELLO_COMMIT)
      message(FATAL_ERROR "${hello_facts_top} is neither a git checkout nor a source release with its COMMIT: "
        "it has no commit")
    endif()
  endif()
  foreach(field IN LISTS fields)
    list(FIND hello_facts_fields "${field}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "There is no fact ${field}: the facts are ${known}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${HELLO_${field}}")
  endforeach()
endif()
