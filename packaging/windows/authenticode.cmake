# Authenticode, for the release step: the certificate chain and the private key (PEM or DER, not
# encrypted) come from the files that the environment names, HELLO_AUTHENTICODE_CERT and
# HELLO_AUTHENTICODE_KEY, never from the source tree. Without both, nothing is signed and cpack
# says so. No timestamp server is asked: the signing time is the packages' date, the last commit's,
# so that a signed release repeats byte for byte too.
function(hello_authenticode file)
  get_filename_component(name "${file}" NAME)
  if(NOT DEFINED ENV{HELLO_AUTHENTICODE_CERT} OR NOT DEFINED ENV{HELLO_AUTHENTICODE_KEY})
    message(STATUS "${name} is not signed: HELLO_AUTHENTICODE_CERT and HELLO_AUTHENTICODE_KEY are not set")
    return()
  endif()
  if(NOT CPACK_HELLO_OSSLSIGNCODE)
    message(FATAL_ERROR "${name} cannot be signed: no osslsigncode was found when the build was configured")
  endif()
  set(time "")
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(time -time "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  execute_process(
    COMMAND "${CPACK_HELLO_OSSLSIGNCODE}" sign -certs "$ENV{HELLO_AUTHENTICODE_CERT}"
      -key "$ENV{HELLO_AUTHENTICODE_KEY}" -h sha256 -n "${CPACK_PACKAGE_NAME}" ${time}
      -in "${file}" -out "${file}.signed"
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
