# SPDX-License-Identifier: MIT
# Runs one program and checks how it ended: its exit status must be EXPECT_EXIT and its output
# must match the regular expression MATCH. The output is standard output and standard error
# merged in the order written; with STREAM=stdout or STREAM=stderr, MATCH is checked against
# that stream alone and the other one must stay empty.
# LIBRARY_PATH, when given, becomes the program's LD_LIBRARY_PATH.
#   cmake -DPROGRAM=<file> -DARGS=<arg|arg|...> -DEXPECT_EXIT=<n> -DMATCH=<regex> [-DSTREAM=...]
#         [-DLIBRARY_PATH=<folders>] -P run_program.cmake
cmake_minimum_required(VERSION 3.20)

if(LIBRARY_PATH)
  set(ENV{LD_LIBRARY_PATH} "${LIBRARY_PATH}")
endif()
set(_args "")
if(NOT ARGS STREQUAL "")
  string(REPLACE "|" ";" _args "${ARGS}")
endif()
if(STREAM STREQUAL "stdout" OR STREAM STREQUAL "stderr")
  execute_process(COMMAND ${PROGRAM} ${_args} RESULT_VARIABLE _exit OUTPUT_VARIABLE _stdout ERROR_VARIABLE _stderr)
  message("standard output:\n${_stdout}\nstandard error:\n${_stderr}")
  set(_output "${_${STREAM}}")
  if(STREAM STREQUAL "stdout")
    set(_other "${_stderr}")
  else()
    set(_other "${_stdout}")
  endif()
  if(NOT _other STREQUAL "")
    message(FATAL_ERROR "expected everything on ${STREAM}, the other stream has output")
  endif()
else()
  execute_process(COMMAND ${PROGRAM} ${_args} RESULT_VARIABLE _exit OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
  message("${_output}")
endif()
if(NOT _exit STREQUAL EXPECT_EXIT)
  message(FATAL_ERROR "exit status ${_exit}, expected ${EXPECT_EXIT}")
endif()
if(NOT _output MATCHES "${MATCH}")
  message(FATAL_ERROR "no line matches: ${MATCH}")
endif()
