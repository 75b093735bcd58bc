# Runs one program and checks how it ended: its exit status must be EXPECT_EXIT and its output
# (standard output and standard error together) must match the regular expression MATCH.
#   cmake -DPROGRAM=<file> -DARGS=<arg|arg|...> -DEXPECT_EXIT=<n> -DMATCH=<regex> -P run_program.cmake
cmake_minimum_required(VERSION 3.20)

set(_args "")
if(NOT ARGS STREQUAL "")
  string(REPLACE "|" ";" _args "${ARGS}")
endif()
execute_process(COMMAND ${PROGRAM} ${_args} RESULT_VARIABLE _exit OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
message("${_output}")
if(NOT _exit STREQUAL EXPECT_EXIT)
  message(FATAL_ERROR "exit status ${_exit}, expected ${EXPECT_EXIT}")
endif()
if(NOT _output MATCHES "${MATCH}")
  message(FATAL_ERROR "no line matches: ${MATCH}")
endif()
