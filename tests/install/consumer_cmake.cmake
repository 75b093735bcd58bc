# SPDX-License-Identifier: MIT
# Configures, builds and runs the consumer project (consumer/CMakeLists.txt) in one of its modes:
# package (find_package from PREFIX), subdirectory or fetchcontent (the tree MIRELUSB_SOURCE_DIR
# as a subproject). The programs run without LD_LIBRARY_PATH. As a subproject, a consumer that
# includes an internal header of the library must fail to build.
#   cmake -DMODE=<mode> -DSOURCE=<consumer dir> -DBINARY=<dir> -DPREFIX=<dir> -DMIRELUSB_SOURCE_DIR=<tree>
#         -DGENERATOR=<generator> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++> -DWITH_LIBUSB=ON|OFF
#         -P consumer_cmake.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_support.cmake)

file(REMOVE_RECURSE ${BINARY})
mirel_run(_ ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} -DCONSUMER_MODE=${MODE}
  -DCMAKE_PREFIX_PATH=${PREFIX} -DMIRELUSB_SOURCE_DIR=${MIRELUSB_SOURCE_DIR} -DCONSUMER_WITH_LIBUSB=${WITH_LIBUSB}
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
mirel_run(_ ${CMAKE_COMMAND} --build ${BINARY} -j 2)

set(_programs consumer_sim)
if(EXISTS ${BINARY}/consumer)
  list(APPEND _programs consumer)
endif()
foreach(_program IN LISTS _programs)
  mirel_run(_out ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${BINARY}/${_program})
  message(STATUS "${_out}")
endforeach()

if(NOT MODE STREQUAL "package")
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target internal_header
    RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(_status EQUAL 0 OR NOT _out MATCHES "seam/kernel.h")
    message(FATAL_ERROR "a consumer reached the library's internal header seam/kernel.h:\n${_out}")
  endif()
endif()
