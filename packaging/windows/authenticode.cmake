# Authenticode, for the release step: the certificate chain and the private key (PEM or DER) come
# from the files that the environment names, HELLO_AUTHENTICODE_CERT and HELLO_AUTHENTICODE_KEY,
# never from the source tree; an encrypted key (PEM) takes its passphrase from the file that
# HELLO_AUTHENTICODE_PASSWORD_FILE names, as a release machine has no person at it to type one.
# Without either setting, nothing is signed and cpack says so; with one alone, or with a file that
# is not there, cpack fails saying which. No timestamp server is asked: the signing time is the
# packages' date, the last commit's, so that a signed release repeats byte for byte too.
function(hello_authenticode file)
  get_filename_component(name "${file}" NAME)
  if(NOT DEFINED ENV{HELLO_AUTHENTICODE_CERT} AND NOT DEFINED ENV{HELLO_AUTHENTICODE_KEY})
    message(STATUS "${name} is not signed: HELLO_AUTHENTICODE_CERT and HELLO_AUTHENTICODE_KEY are not set")
    return()
  endif()
  foreach(variable HELLO_AUTHENTICODE_CERT HELLO_AUTHENTICODE_KEY HELLO_AUTHENTICODE_PASSWORD_FILE)
    if(NOT DEFINED ENV{${variable}})
      if(NOT variable STREQUAL "HELLO_AUTHENTICODE_PASSWORD_FILE")
        message(FATAL_ERROR "${name} cannot be signed: ${variable} is not set; signing needs both "
          "HELLO_AUTHENTICODE_CERT and HELLO_AUTHENTICODE_KEY")
      endif()
    elseif(NOT EXISTS "$ENV{${variable}}")
      message(FATAL_ERROR "${name} cannot be signed: ${variable} names $ENV{${variable}}, which is not there")
    endif()
  endforeach()
  if(NOT CPACK_HELLO_OSSLSIGNCODE)
    message(FATAL_ERROR "${name} cannot be signed: no osslsigncode was found when the build was configured")
  endif()
  set(password "")
  if(DEFINED ENV{HELLO_AUTHENTICODE_PASSWORD_FILE})
    set(password -readpass "$ENV{HELLO_AUTHENTICODE_PASSWORD_FILE}")
  else()
    file(READ "$ENV{HELLO_AUTHENTICODE_KEY}" key LIMIT 4096)
    if(key MATCHES "ENCRYPTED")
      message(FATAL_ERROR "${name} cannot be signed: the key $ENV{HELLO_AUTHENTICODE_KEY} is encrypted, and "
        "HELLO_AUTHENTICODE_PASSWORD_FILE, the file that holds its passphrase, is not set")
    endif()
  endif()
  # osslsigncode asks a terminal for a passphrase it lacks: there is none to ask.
  set(no_terminal "")
  if(CMAKE_HOST_UNIX)
    set(no_terminal INPUT_FILE /dev/null)
  endif()
  set(time "")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(time -time "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  execute_process(
    COMMAND "${CPACK_HELLO_OSSLSIGNCODE}" sign -certs "$ENV{HELLO_AUTHENTICODE_CERT}"
      -key "$ENV{HELLO_AUTHENTICODE_KEY}" ${password} -h sha256 -n "${CPACK_PACKAGE_NAME}" ${time}
      -in "${file}" -out "${file}.signed"
    ${no_terminal}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE "${file}.signed")
    message(FATAL_ERROR "${name} could not be signed:\n${output}")
  endif()
  file(RENAME "${file}.signed" "${file}")
  message(STATUS "${name} is signed with $ENV{HELLO_AUTHENTICODE_CERT}")
endfunction()
