# Little-endian numbers in binary files. CMake reads a file as hex digits, but cannot write bytes
# such as 0: a POSIX sh and dd write them in place.

# hello_le_number(HEX OFFSET COUNT OUT): the number of COUNT bytes at byte OFFSET of HEX, a file
# as file(READ ... HEX) gives it.
function(hello_le_number hex offset count out)
  math(EXPR at "(${offset}) * 2")
  math(EXPR length "${count} * 2")
  string(SUBSTRING "${hex}" ${at} ${length} digits)
  string(REGEX MATCHALL ".." bytes "${digits}")
  list(REVERSE bytes)
  string(JOIN "" digits ${bytes})
  math(EXPR number "0x${digits}")
  set(${out} ${number} PARENT_SCOPE)
endfunction()

# hello_put_le_number(FILE OFFSET COUNT NUMBER): writes NUMBER as COUNT bytes at byte OFFSET.
function(hello_put_le_number file offset count number)
  set(octal "")
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    math(EXPR byte "(${number} >> (8 * ${index})) & 255")
    math(EXPR digits "${byte} / 64 * 100 + ${byte} / 8 % 8 * 10 + ${byte} % 8")
    string(APPEND octal "\\${digits}")
  endforeach()
  math(EXPR offset "${offset}")
  execute_process(
    COMMAND sh -c "printf '${octal}' | dd of=\"$1\" bs=1 seek=\"$2\" conv=notrunc status=none"
      sh "${file}" ${offset}
    COMMAND_ERROR_IS_FATAL ANY)
endfunction()
