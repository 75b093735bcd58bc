# SPDX-License-Identifier: MIT
# What the scripts of this folder share.

# mirel_run(<output-variable> command...): runs the command; a non-zero exit fails the script
# with the command's output.
function(mirel_run output)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _status EQUAL 0)
    list(JOIN ARGN " " _command)
    message(FATAL_ERROR "${_command}\nexited with ${_status}:\n${_out}")
  endif()
  set(${output} "${_out}" PARENT_SCOPE)
endfunction()

# mirel_expect_files(what actual-list expected-regex-list): every file matches one expected
# pattern and every pattern matches a file; fails naming the strays and the missing.
function(mirel_expect_files what actual expected)
  set(_failures "")
  foreach(_file IN LISTS actual)
    set(_known FALSE)
    foreach(_pattern IN LISTS expected)
      if(_file MATCHES "^${_pattern}$")
        set(_known TRUE)
      endif()
    endforeach()
    if(NOT _known)
      string(APPEND _failures "  not expected: ${_file}\n")
    endif()
  endforeach()
  foreach(_pattern IN LISTS expected)
    set(_found FALSE)
    foreach(_file IN LISTS actual)
      if(_file MATCHES "^${_pattern}$")
        set(_found TRUE)
      endif()
    endforeach()
    if(NOT _found)
      string(APPEND _failures "  missing: ${_pattern}\n")
    endif()
  endforeach()
  if(_failures)
    message(FATAL_ERROR "${what}:\n${_failures}")
  endif()
endfunction()
