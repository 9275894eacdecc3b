# Little-endian numbers in binary files. CMake reads a file as hex digits, but cannot write bytes
# such as 0: packaging/put-bytes.sh writes them in place.
set(hello_put_bytes "${CMAKE_CURRENT_LIST_DIR}/../put-bytes.sh")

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
  set(bytes "")
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    math(EXPR byte "(${number} >> (8 * ${index})) & 255")
    list(APPEND bytes ${byte})
  endforeach()
  math(EXPR offset "${offset}")
  execute_process(COMMAND sh "${hello_put_bytes}" "${file}" ${offset} ${bytes} COMMAND_ERROR_IS_FATAL ANY)
endfunction()
