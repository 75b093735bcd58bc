# SPDX-License-Identifier: MIT
# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) once every component is installed into its staging
# folder and before the Debian packages are made from them. Gives each package what Debian asks
# of it: /usr/share/doc/<package>/copyright in the machine-readable format, made from LICENSE,
# and changelog.gz (the package is native: its version has no Debian revision), and compresses
# the manual pages.
# Reads CPACK_MIREL_LICENSE (the tree's LICENSE), CPACK_MIREL_GZIP and the CPack settings.
cmake_minimum_required(VERSION 3.19)

# LICENSE: a title line, the copyright line, then the licence's text.
file(READ ${CPACK_MIREL_LICENSE} _license)
if(NOT _license MATCHES "^[^\n]+\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "${CPACK_MIREL_LICENSE}: no copyright line after the title")
endif()
set(_holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" _text)
# In the format, each line of the text is indented and an empty line is written " .".
string(REPLACE "\n\n" "\n.\n" _text "${_text}")
string(REPLACE "\n" "\n " _text " ${_text}")
set(_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: MirelUsb
Upstream-Contact: ${CPACK_PACKAGE_CONTACT}

Files: *
Copyright: ${_holder}
License: Expat
${_text}
")

string(TIMESTAMP _date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_changelog "${CPACK_DEBIAN_PACKAGE_SOURCE} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * MirelUsb ${CPACK_PACKAGE_VERSION}. What changed is in CHANGELOG.md, installed in
    /usr/share/doc/MirelUsb by libmirelusb-dev.

 -- ${CPACK_PACKAGE_CONTACT}  ${_date}
")

function(mirel_gzip file)
  execute_process(COMMAND ${CPACK_MIREL_GZIP} -9nf ${file} RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${CPACK_MIREL_GZIP} -9n ${file} failed")
  endif()
endfunction()

foreach(_component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${_component} _c)
  set(_package ${CPACK_DEBIAN_${_c}_PACKAGE_NAME})
  set(_root ${CPACK_TEMPORARY_DIRECTORY}/${_component}${CPACK_PACKAGING_INSTALL_PREFIX})
  set(_doc ${_root}/share/doc/${_package})
  file(WRITE ${_doc}/copyright "${_copyright}")
  file(WRITE ${_doc}/changelog "${_changelog}")
  mirel_gzip(${_doc}/changelog)
  file(GLOB _pages ${_root}/share/man/man*/*.[0-9])
  foreach(_page IN LISTS _pages)
    mirel_gzip(${_page})
  endforeach()
endforeach()
