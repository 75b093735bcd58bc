# SPDX-License-Identifier: MIT
# Run by CPack (CPACK_POST_BUILD_SCRIPTS) on the Debian packages it made. CPack gives a package
# that holds a shared library a postinst and a postrm that call ldconfig; Debian runs ldconfig
# through a trigger instead. Each such package is made again from its own contents with the two
# scripts replaced by the trigger "activate-noawait ldconfig".
# Reads CPACK_MIREL_DPKG_DEB and CPACK_PACKAGE_FILES.
cmake_minimum_required(VERSION 3.19)

foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  set(_tree ${_deb}.tree)
  file(REMOVE_RECURSE ${_tree})
  execute_process(COMMAND ${CPACK_MIREL_DPKG_DEB} -R ${_deb} ${_tree} RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${_deb} failed")
  endif()
  set(_control ${_tree}/DEBIAN)
  if(EXISTS ${_control}/postinst)
    file(READ ${_control}/postinst _postinst)
    file(READ ${_control}/postrm _postrm)
    set(_call "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"@WHEN@\" ]; then\n\tldconfig\nfi\n")
    string(REPLACE "@WHEN@" configure _expected_postinst "${_call}")
    string(REPLACE "@WHEN@" remove _expected_postrm "${_call}")
    if(NOT _postinst STREQUAL _expected_postinst OR NOT _postrm STREQUAL _expected_postrm)
      message(FATAL_ERROR "${_deb}: its postinst or postrm does more than call ldconfig")
    endif()
    file(REMOVE ${_control}/postinst ${_control}/postrm)
    file(WRITE ${_control}/triggers "activate-noawait ldconfig\n")
    execute_process(COMMAND ${CPACK_MIREL_DPKG_DEB} --root-owner-group -b ${_tree} ${_deb}
      RESULT_VARIABLE _status OUTPUT_QUIET)
    if(NOT _status EQUAL 0)
      message(FATAL_ERROR "dpkg-deb -b ${_tree} failed")
    endif()
  endif()
  file(REMOVE_RECURSE ${_tree})
endforeach()
