# Runs one program and checks how it ends, for the command-line tests:
#   cmake -DPROGRAM=... -DARGS=a|b|c -DEXIT_CODE=2 [-DSTDOUT=regex] [-DSTDERR=regex]
#         [-DMAX_SECONDS=n] -P RunProgram.cmake
string(REPLACE "|" ";" arguments "${ARGS}")
string(TIMESTAMP started "%s" UTC)
execute_process(COMMAND ${PROGRAM} ${arguments}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
string(TIMESTAMP ended "%s" UTC)
math(EXPR seconds "${ended} - ${started}")
message("exit ${code} after ${seconds} s\n--- stdout\n${out}--- stderr\n${err}---")
if(NOT code STREQUAL "${EXIT_CODE}")
    message(FATAL_ERROR "expected exit status ${EXIT_CODE}, got ${code}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
    message(FATAL_ERROR "stdout does not match '${STDOUT}'")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
    message(FATAL_ERROR "stderr does not match '${STDERR}'")
endif()
if(DEFINED MAX_SECONDS AND seconds GREATER MAX_SECONDS)
    message(FATAL_ERROR "took ${seconds} s, more than ${MAX_SECONDS} s")
endif()
