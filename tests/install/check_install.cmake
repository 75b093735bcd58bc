# SPDX-License-Identifier: MIT
# Installs the build into a fresh prefix, as a user does, and checks what it holds: the public
# headers and nothing internal, the libraries with their SONAMEs and development links, the
# pkg-config files, the CMake package, mirelctl (which must run from there as it is).
#   cmake -DBUILD=<build> -DPREFIX=<dir> -DLIBDIR=<lib> -DINCLUDEDIR=<include/mirelusb>
#         -DWITH_LIBUSB=ON|OFF -DWITH_USBFS=ON|OFF -DREADELF=<readelf> -DSOVERSION=<n> -DVERSION=<x.y.z> -DSOURCE_DIR=<tree>
#         -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_support.cmake)

file(REMOVE_RECURSE ${PREFIX})
mirel_run(_ ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX})

set(_libraries mirelusb-sim)
if(WITH_LIBUSB)
  list(APPEND _libraries mirelusb)
endif()
if(WITH_USBFS)
  list(APPEND _libraries mirelsim-usbfs)
endif()

# Every header in the prefix: the three public ones, and the examples' own.
file(GLOB_RECURSE _headers RELATIVE ${PREFIX} ${PREFIX}/*.h)
mirel_expect_files("headers in ${PREFIX}" "${_headers}"
  "${INCLUDEDIR}/ftd2xx.h;${INCLUDEDIR}/mirelusb.h;${INCLUDEDIR}/mirelsim.h;share/doc/MirelUsb/examples/.*")

foreach(_library IN LISTS _libraries)
  set(_base ${PREFIX}/${LIBDIR}/lib${_library}.so)
  foreach(_file ${_base} ${_base}.${SOVERSION} ${_base}.${VERSION}
      ${PREFIX}/${LIBDIR}/pkgconfig/${_library}.pc ${PREFIX}/${LIBDIR}/cmake/MirelUsb/MirelUsb-${_library}-targets.cmake)
    if(NOT EXISTS ${_file})
      message(FATAL_ERROR "not installed: ${_file}")
    endif()
  endforeach()
  # The development link and the SONAME name the same file.
  file(READ_SYMLINK ${_base} _link)
  if(NOT _link STREQUAL "lib${_library}.so.${SOVERSION}")
    message(FATAL_ERROR "lib${_library}.so points to ${_link}")
  endif()
  mirel_run(_dynamic ${READELF} -d ${_base}.${VERSION})
  if(NOT _dynamic MATCHES "Library soname: \\[lib${_library}\\.so\\.${SOVERSION}\\]")
    message(FATAL_ERROR "lib${_library}.so.${VERSION} has not the SONAME lib${_library}.so.${SOVERSION}:\n${_dynamic}")
  endif()
endforeach()
foreach(_file MirelUsbConfig.cmake MirelUsbConfigVersion.cmake)
  if(NOT EXISTS ${PREFIX}/${LIBDIR}/cmake/MirelUsb/${_file})
    message(FATAL_ERROR "not installed: ${LIBDIR}/cmake/MirelUsb/${_file}")
  endif()
endforeach()

# The licence beside the README, and in the CMake package's own files.
file(READ ${PREFIX}/share/doc/MirelUsb/LICENSE _installed_license)
file(READ ${SOURCE_DIR}/LICENSE _license)
if(NOT _installed_license STREQUAL _license)
  message(FATAL_ERROR "${PREFIX}/share/doc/MirelUsb/LICENSE is not the tree's LICENSE")
endif()
file(READ ${PREFIX}/${LIBDIR}/cmake/MirelUsb/MirelUsbConfig.cmake _config)
if(NOT _config MATCHES "^# SPDX-License-Identifier: MIT\n")
  message(FATAL_ERROR "MirelUsbConfig.cmake does not open with the licence's SPDX line")
endif()

# mirelctl finds its library in the prefix by itself.
mirel_run(_list ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${PREFIX}/bin/mirelctl --simulate 1 list)
if(NOT _list MATCHES "MIREL0001")
  message(FATAL_ERROR "the installed mirelctl did not list its device:\n${_list}")
endif()
# mirel-emulate runs the installed mirelctl on an emulated device, both from the prefix as they are.
if(WITH_USBFS)
  mirel_run(_emulated ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${PREFIX}/bin/mirel-emulate --serial INST --
    ${PREFIX}/bin/mirelctl list)
  if(NOT _emulated MATCHES "INST0001")
    message(FATAL_ERROR "the installed mirel-emulate and mirelctl did not list the emulated device:\n${_emulated}")
  endif()
endif()
message(STATUS "installed into ${PREFIX}")
