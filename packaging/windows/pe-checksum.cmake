# hello_pe_checksum(FILE): writes a PE executable's checksum into its optional header where the
# linker left it out (lld 14 never computes it; GNU ld does). Signing tools set the checksum, so
# without it, removing a signature would not give back the unsigned file. A file whose checksum is
# right stays as it is; one that needs it is written by a POSIX sh and dd.

include("${CMAKE_CURRENT_LIST_DIR}/bytes.cmake")

function(hello_pe_checksum file)
  file(READ "${file}" hex HEX)
  file(SIZE "${file}" size)
  hello_le_number("${hex}" 60 4 header) # e_lfanew, at 0x3c
  math(EXPR field "${header} + 24 + 64") # 64 bytes into the optional header
  hello_le_number("${hex}" ${field} 4 recorded)

  # The sum of the file's 16-bit words, the checksum's own taken as 0, folded into 16 bits as it
  # goes; then the file's size added.
  math(EXPR head "${field} * 2")
  math(EXPR tail "${head} + 8")
  string(SUBSTRING "${hex}" 0 ${head} before)
  string(SUBSTRING "${hex}" ${tail} -1 after)
  string(REGEX MATCHALL "...." words "${before}00000000${after}00") # an odd last byte padded
  set(sum 0)
  foreach(word IN LISTS words)
    string(SUBSTRING "${word}" 0 2 low)
    string(SUBSTRING "${word}" 2 2 high)
    math(EXPR sum "${sum} + 0x${high}${low}")
    math(EXPR sum "(${sum} & 0xffff) + (${sum} >> 16)")
  endforeach()
  math(EXPR checksum "${sum} + ${size}")
  if(checksum EQUAL recorded)
    return()
  endif()

  hello_put_le_number("${file}" ${field} 4 ${checksum})
endfunction()
