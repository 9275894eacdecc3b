# hello_debian_changelog(OUT PACKAGE MAINTAINER ENTRIES): writes the Debian changelog OUT from the
# release notes, and sets ENTRIES to its number of entries. Each section of the notes becomes one
# entry, in the same order (newest first), dated by the release's time (cmake/facts.cmake, which
# has read and checked the notes). Each "- " item of a section becomes a "*" item of its entry.
function(hello_debian_changelog out package maintainer entries_var)
  set(changelog "")
  set(trailer "")
  set(entries 0)
  foreach(line IN LISTS hello_news_lines)
    if(line MATCHES "^## ([^ ]+) ")
      list(GET hello_news_epochs ${entries} epoch)
      hello_date(date ${epoch} "%a, %d %b %Y %H:%M:%S +0000")
      string(APPEND changelog "${trailer}${package} (${CMAKE_MATCH_1}-1) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${maintainer}  ${date}\n\n")
      math(EXPR entries "${entries} + 1")
    elseif(entries EQUAL 0 OR line STREQUAL "")
      # The preamble above the first release, and the blank lines between items.
    elseif(line MATCHES "^- (.+)$")
      string(APPEND changelog "  * ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.+)$")
      string(APPEND changelog "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}${trailer}")
  # The notes' lines stand in bytes for ";", "[" and "]" (cmake/facts.cmake).
  string(ASCII 1 semicolon)
  string(ASCII 2 open)
  string(ASCII 3 close)
  string(REPLACE "${semicolon}" ";" changelog "${changelog}")
  string(REPLACE "${open}" "[" changelog "${changelog}")
  string(REPLACE "${close}" "]" changelog "${changelog}")
  # Written only when it changes, so that an unchanged changelog is not compressed again.
  file(WRITE "${out}.new" "${changelog}")
  configure_file("${out}.new" "${out}" COPYONLY)
  file(REMOVE "${out}.new")
  set(${entries_var} ${entries} PARENT_SCOPE)
endfunction()
