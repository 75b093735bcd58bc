# SPDX-License-Identifier: MIT
# Compiles thread_safety_cases.cpp with clang's thread-safety analysis and checks that it reports
# exactly the lines marked "caught". Run as a script:
#
#   cmake -DCLANG=<clang++> -DROOT=<top of the tree> -P thread_safety_check.cmake
cmake_minimum_required(VERSION 3.24)
set(_cases ${CMAKE_CURRENT_LIST_DIR}/thread_safety_cases.cpp)
execute_process(
  COMMAND ${CLANG} -std=c++17 -fsyntax-only -Wthread-safety -I${ROOT}/src -I${ROOT}/platform -I${ROOT}/include
          ${_cases}
  RESULT_VARIABLE _status ERROR_VARIABLE _diagnostics OUTPUT_VARIABLE _output)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "the cases do not compile:\n${_diagnostics}")
endif()

# The lines reported and the lines marked, as sorted lists of line numbers.
string(REGEX MATCHALL "thread_safety_cases.cpp:[0-9]+:[0-9]+: warning: [^\n]*\\[-Wthread-safety[^\n]*" _found
       "${_diagnostics}")
set(_reported "")
foreach(_line IN LISTS _found)
  string(REGEX MATCH "cpp:([0-9]+):" _ "${_line}")
  list(APPEND _reported ${CMAKE_MATCH_1})
endforeach()
file(STRINGS ${_cases} _lines)
set(_marked "")
set(_number 0)
foreach(_line IN LISTS _lines)
  math(EXPR _number "${_number} + 1")
  if(_line MATCHES "// caught")
    list(APPEND _marked ${_number})
  endif()
endforeach()
list(REMOVE_DUPLICATES _reported)
list(SORT _reported COMPARE NATURAL)
if(NOT _reported STREQUAL _marked)
  message(FATAL_ERROR "the analysis reported lines ${_reported}, the cases mark lines ${_marked}:\n${_diagnostics}")
endif()
list(LENGTH _marked _count)
message(STATUS "the analysis reported the ${_count} marked lines and no other")
