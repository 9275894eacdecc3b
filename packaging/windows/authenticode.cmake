# Authenticode, for the release step. The settings name files outside the source tree:
#   HELLO_AUTHENTICODE_CERT            the code-signing certificate, first, then its chain (PEM or DER)
#   HELLO_AUTHENTICODE_KEY             its private key (PEM or DER)
#   HELLO_AUTHENTICODE_PASSWORD_FILE   the passphrase of an encrypted key (PEM): a release machine
#                                      has no person at it to type one
#   HELLO_AUTHENTICODE_TIMESTAMP_URL   the RFC 3161 time-stamp server
# Each signature carries the server's time-stamp, so that it still verifies once the certificate
# has expired. With neither the certificate nor the key set, nothing is signed and cpack says so
# (the release step then refuses the packages). cpack fails, naming the setting, for one of the
# two alone, an empty setting or one that names no file, no time-stamp server, a key or passphrase
# file that others can read, and a certificate that has expired or is not valid yet.
# What is signed stays reproducible: with its signature removed, a file is the unsigned build.
function(hello_authenticode file)
  get_filename_component(name "${file}" NAME)
  if(NOT DEFINED ENV{HELLO_AUTHENTICODE_CERT} AND NOT DEFINED ENV{HELLO_AUTHENTICODE_KEY})
    message(STATUS "${name} is not signed: HELLO_AUTHENTICODE_CERT and HELLO_AUTHENTICODE_KEY are not set")
    return()
  endif()
  foreach(variable HELLO_AUTHENTICODE_CERT HELLO_AUTHENTICODE_KEY HELLO_AUTHENTICODE_TIMESTAMP_URL
      HELLO_AUTHENTICODE_PASSWORD_FILE)
    if(NOT DEFINED ENV{${variable}})
      if(variable STREQUAL "HELLO_AUTHENTICODE_TIMESTAMP_URL")
        message(FATAL_ERROR "${name} cannot be signed: HELLO_AUTHENTICODE_TIMESTAMP_URL, the time-stamp server, "
          "is not set; a signature without a time-stamp fails once the certificate expires")
      elseif(NOT variable STREQUAL "HELLO_AUTHENTICODE_PASSWORD_FILE")
        message(FATAL_ERROR "${name} cannot be signed: ${variable} is not set; signing needs both "
          "HELLO_AUTHENTICODE_CERT and HELLO_AUTHENTICODE_KEY")
      endif()
    elseif("$ENV{${variable}}" STREQUAL "")
      message(FATAL_ERROR "${name} cannot be signed: ${variable} is set but empty")
    elseif(variable STREQUAL "HELLO_AUTHENTICODE_TIMESTAMP_URL")
      if(NOT "$ENV{${variable}}" MATCHES "^https?://")
        message(FATAL_ERROR "${name} cannot be signed: HELLO_AUTHENTICODE_TIMESTAMP_URL is $ENV{${variable}}, "
          "which is no http:// or https:// address")
      endif()
    elseif(NOT EXISTS "$ENV{${variable}}")
      message(FATAL_ERROR "${name} cannot be signed: ${variable} names $ENV{${variable}}, which is not there")
    endif()
  endforeach()
  foreach(tool OSSLSIGNCODE OPENSSL)
    if(NOT CPACK_HELLO_${tool})
      string(TOLOWER "${tool}" program)
      message(FATAL_ERROR "${name} cannot be signed: no ${program} was found when the build was configured")
    endif()
  endforeach()

  # A secret that others can read is refused, as ssh refuses such a private key.
  if(CMAKE_HOST_UNIX)
    foreach(variable HELLO_AUTHENTICODE_KEY HELLO_AUTHENTICODE_PASSWORD_FILE)
      if(DEFINED ENV{${variable}})
        execute_process(COMMAND stat -L -c %a "$ENV{${variable}}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT mode MATCHES "00$")
          message(FATAL_ERROR "${name} cannot be signed: ${variable} names $ENV{${variable}}, which others can read "
            "or change (mode ${mode}): chmod 600 it")
        endif()
      endif()
    endforeach()
  endif()

  # The certificate must be valid now, its first in the file being the signer's. The dates come
  # as "YYYY-MM-DD HH:MM:SSZ", which sort as they follow in time.
  set(certificate "$ENV{HELLO_AUTHENTICODE_CERT}")
  foreach(form PEM DER)
    execute_process(COMMAND "${CPACK_HELLO_OPENSSL}" x509 -inform ${form} -in "${certificate}" -noout
        -subject -startdate -enddate -dateopt iso_8601 -nameopt RFC2253
      OUTPUT_VARIABLE dates ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed)
      break()
    endif()
  endforeach()
  if(failed OR NOT dates MATCHES "subject=([^\n]*)\nnotBefore=([^\n]*)\nnotAfter=([^\n]*)")
    message(FATAL_ERROR "${name} cannot be signed: HELLO_AUTHENTICODE_CERT names ${certificate}, which holds no "
      "certificate (PEM or DER)")
  endif()
  set(subject "${CMAKE_MATCH_1}")
  set(not_before "${CMAKE_MATCH_2}")
  set(not_after "${CMAKE_MATCH_3}")
  # cpack sets SOURCE_DATE_EPOCH, which string(TIMESTAMP) would take for now.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  unset(ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP now "%Y-%m-%d %H:%M:%SZ" UTC)
  if(NOT saved STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  endif()
  if(NOT now STRLESS not_after)
    message(FATAL_ERROR "${name} cannot be signed: the certificate of HELLO_AUTHENTICODE_CERT (${subject}) "
      "expired on ${not_after}")
  endif()
  if(now STRLESS not_before)
    message(FATAL_ERROR "${name} cannot be signed: the certificate of HELLO_AUTHENTICODE_CERT (${subject}) "
      "is not valid before ${not_before}")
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
  execute_process(
    COMMAND "${CPACK_HELLO_OSSLSIGNCODE}" sign -certs "${certificate}"
      -key "$ENV{HELLO_AUTHENTICODE_KEY}" ${password} -h sha256 -n "${CPACK_PACKAGE_NAME}"
      -ts "$ENV{HELLO_AUTHENTICODE_TIMESTAMP_URL}" -in "${file}" -out "${file}.signed"
    ${no_terminal}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output
    RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE "${file}.signed")
    message(FATAL_ERROR "${name} could not be signed:\n${output}")
  endif()
  file(RENAME "${file}.signed" "${file}")
  message(STATUS "${name} is signed with ${subject}, time-stamped by $ENV{HELLO_AUTHENTICODE_TIMESTAMP_URL}")
endfunction()
