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
#   RELEASE_EPOCH  that day at 00:00 UTC, plus a second for each earlier release of that day
#                  (hello_read_news()), in seconds since 1970, which hello_date() formats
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

# hello_version_fault(OUT VERSION): empty when VERSION has the form that a release's version
# must have, or else what is wrong with it. The form is MAJOR.MINOR.PATCH, three numbers without
# leading zeros: project(), the Windows version resource and the MSI read its parts as numbers,
# and the MSI's ProductVersion holds at most 255.255.65535. There are no pre-releases such as
# 1.1.0~rc1: project() refuses them, and neither the MSI nor an image tag could carry them.
function(hello_version_fault out version)
  set(fault "")
  if(NOT version MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$"
      OR CMAKE_MATCH_1 GREATER 255 OR CMAKE_MATCH_2 GREATER 255 OR CMAKE_MATCH_3 GREATER 65535)
    string(CONCAT fault "${version} is not a version of the form MAJOR.MINOR.PATCH: three numbers without "
      "leading zeros, MAJOR and MINOR at most 255 and PATCH at most 65535, and no pre-release "
      "suffix such as ~rc1 (doc/contributing.md, Making a release)")
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()
hello_version_fault(hello_fault "${HELLO_VERSION}")
if(hello_fault)
  message(FATAL_ERROR "set(HELLO_VERSION ${HELLO_VERSION}) in cmake/facts.cmake: ${hello_fault}")
endif()
unset(hello_fault)

# hello_day_fault(OUT YYYY-MM-DD): empty when the day is a real one from 1970 on, or else what is
# wrong with it.
function(hello_day_fault out day)
  set(fault "")
  if(NOT day MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    set(fault "${day} is not a date written YYYY-MM-DD")
  else()
    math(EXPR y "${CMAKE_MATCH_1}")
    math(EXPR m "${CMAKE_MATCH_2}")
    math(EXPR d "${CMAKE_MATCH_3}")
    set(days_in_month 31 28 31 30 31 30 31 31 30 31 30 31)
    if(y LESS 1970)
      set(fault "${day} is before 1970")
    elseif(m LESS 1 OR m GREATER 12)
      set(fault "${day} is no date: there is no month ${CMAKE_MATCH_2}")
    else()
      math(EXPR i "${m} - 1")
      list(GET days_in_month ${i} last)
      math(EXPR by4 "${y} % 4")
      math(EXPR by100 "${y} % 100")
      math(EXPR by400 "${y} % 400")
      if(m EQUAL 2 AND by4 EQUAL 0 AND (NOT by100 EQUAL 0 OR by400 EQUAL 0))
        set(last 29)
      endif()
      if(d LESS 1 OR d GREATER last)
        set(fault "${day} is no date: that month has ${last} days")
      endif()
    endif()
  endif()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()

# hello_epoch(OUT YYYY-MM-DD): that day at 00:00 UTC in seconds since 1970. This is the usual
# days-from-civil arithmetic, with March as the first month so that leap days come last.
function(hello_epoch out day)
  hello_day_fault(fault "${day}")
  if(fault)
    message(FATAL_ERROR "${fault}")
  endif()
  string(REGEX MATCH "^(....)-(..)-(..)$" day "${day}")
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

# hello_read_news(): checks the release notes and sets hello_news_lines to their lines (";", "["
# and "]" stood in for by the bytes 1, 2 and 3, which CMake's lists leave alone) and
# hello_news_epochs to the time of each release, newest first. The notes are checked wherever the
# facts are read, so a fault shows when the program is configured, whatever the preset. Every
# fault is reported, each as FILE:LINE. The notes must be:
# - a preamble, then sections headed "## VERSION (YYYY-MM-DD)", newest first, the top one for
#   this version, each VERSION of the form above and each date a real day, none later than the
#   date above it;
# - in a section, "- " items, lines that continue them indented by two spaces, and blank lines;
# - lines of at most 78 characters (not bytes: UTF-8 letters take more), which the Debian
#   changelog indents by two more, to lintian's 80; and no tabs, which it would copy.
# A release is dated by its day at 00:00 UTC, plus a second for each earlier release of the same
# day, so that the second release of a day is newer than the first for apt and lintian, and
# neither is dated ahead of the day it was made.
function(hello_read_news)
  set(news "${HELLO_NEWS_FILE}")
  file(READ "${hello_facts_top}/${news}" text)
  string(ASCII 1 semicolon)
  string(ASCII 2 open)
  string(ASCII 3 close)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  # fault(TEXT...): one fault, its TEXT joined.
  set(faults "")
  macro(fault)
    string(CONCAT text ${ARGN})
    list(APPEND faults "${text}")
  endmacro()
  # The day of each section, top first, and the last real one of them.
  set(days "")
  set(above "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(at "${news}:${number}")
    list(LENGTH days sections)
    if(line MATCHES "^## ")
      if(NOT line MATCHES "^## ([^ ]+) \\(([^ ]+)\\)$")
        fault("${at}: a release's heading is \"## VERSION (YYYY-MM-DD)\"")
        # A section all the same, so that the lines below are read as its own.
        list(APPEND days unknown)
        continue()
      endif()
      set(version "${CMAKE_MATCH_1}")
      set(day "${CMAKE_MATCH_2}")
      hello_version_fault(fault "${version}")
      if(fault)
        fault("${at}: ${fault}")
      elseif(sections EQUAL 0 AND NOT version STREQUAL HELLO_VERSION)
        fault("${at}: the top section is for ${version}, but this is ${HELLO_VERSION} "
          "(cmake/facts.cmake): add a section for ${HELLO_VERSION} at the top")
      endif()
      hello_day_fault(fault "${day}")
      if(fault)
        fault("${at}: ${fault}")
      elseif(above AND day STRGREATER above)
        fault("${at}: ${day} is later than ${above}, the date of a release above it: "
          "the newest release comes first")
      else()
        set(above "${day}")
      endif()
      list(APPEND days "${day}")
    elseif(sections EQUAL 0 OR line STREQUAL "" OR line MATCHES "^- ." OR line MATCHES "^  [^ ]")
      # The preamble, blank lines, items and their continuations.
    else()
      fault("${at}: a release's section holds \"- \" items and their continuations, "
        "indented by two spaces, and no other line")
    endif()
    if(line MATCHES "\t")
      fault("${at}: a tab, where the notes take spaces")
    endif()
    # A line of at most 78 bytes has at most 78 characters. Else count the bytes that start a
    # UTF-8 character, which are all but 0x80 to 0xbf.
    string(LENGTH "${line}" length)
    if(length GREATER 78)
      string(HEX "${line}" hex)
      string(REGEX MATCHALL ".." bytes "${hex}")
      list(FILTER bytes INCLUDE REGEX "^[0-7c-f]")
      list(LENGTH bytes length)
      if(length GREATER 78)
        fault("${at}: ${length} characters, more than the 78 that a line may have")
      endif()
    endif()
  endforeach()
  if(days STREQUAL "")
    fault("${news}: no section headed \"## VERSION (YYYY-MM-DD)\"")
  endif()
  if(faults)
    list(JOIN faults "\n" faults)
    string(REPLACE "${semicolon}" ";" faults "${faults}")
    string(REPLACE "${open}" "[" faults "${faults}")
    string(REPLACE "${close}" "]" faults "${faults}")
    message(FATAL_ERROR "${faults}")
  endif()

  # From the oldest release up: a second more than the release below on the same day.
  set(epochs "")
  set(below "")
  list(REVERSE days)
  foreach(day IN LISTS days)
    if(day STREQUAL below)
      math(EXPR epoch "${epoch} + 1")
    else()
      hello_epoch(epoch "${day}")
    endif()
    list(PREPEND epochs ${epoch})
    set(below "${day}")
  endforeach()
  set(hello_news_lines "${lines}" PARENT_SCOPE)
  set(hello_news_epochs "${epochs}" PARENT_SCOPE)
  list(GET days -1 day)
  set(HELLO_RELEASE_DATE "${day}" PARENT_SCOPE)
  list(GET epochs 0 epoch)
  set(HELLO_RELEASE_EPOCH "${epoch}" PARENT_SCOPE)
endfunction()
hello_read_news()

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
