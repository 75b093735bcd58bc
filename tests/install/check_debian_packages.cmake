# SPDX-License-Identifier: MIT
# Makes the Debian packages with CPack and checks each one: its name, version and architecture,
# exactly the files it should hold (prefix /usr), its dependencies, and its copyright file, which
# must hold the tree's LICENSE in Debian's machine-readable format.
#   cmake -DBUILD=<build> -DOUT=<dir> -DCPACK=<cpack> -DDPKG_DEB=<dpkg-deb> -DLIBDIR=<lib>
#         -DVERSION=<x.y.z> -DWITH_LIBUSB=ON|OFF -DWITH_USBFS=ON|OFF -DWITH_REFERENCE=ON|OFF
#         -DSOURCE_DIR=<tree>
#         -P check_debian_packages.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_support.cmake)

file(REMOVE_RECURSE ${OUT})
mirel_run(_ ${CPACK} -G DEB -B ${OUT} WORKING_DIRECTORY ${BUILD})
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _arch OUTPUT_STRIP_TRAILING_WHITESPACE)

set(_lib usr/${LIBDIR})
set(_v "\\(= ${VERSION}\\)")
# Per package: the files (patterns), then the patterns its Depends field must match.
set(_packages libmirelusb-sim1 libmirelusb-sim-dev libmirelusb-dev mirelusb-tools)
set(_files_libmirelusb-sim1 "${_lib}/libmirelusb-sim\\.so\\.1" "${_lib}/libmirelusb-sim\\.so\\.${VERSION}")
set(_depends_libmirelusb-sim1 "libc6" "libstdc\\+\\+6")
set(_files_libmirelusb-sim-dev usr/include/mirelusb/mirelsim\\.h "${_lib}/libmirelusb-sim\\.so"
  "${_lib}/pkgconfig/mirelusb-sim\\.pc" "${_lib}/cmake/MirelUsb/MirelUsb-mirelusb-sim-targets(-[a-z]+)?\\.cmake")
set(_depends_libmirelusb-sim-dev "libmirelusb-sim1 ${_v}" "libmirelusb-dev ${_v}")
set(_files_libmirelusb-dev usr/include/mirelusb/ftd2xx\\.h usr/include/mirelusb/mirelusb\\.h
  "${_lib}/cmake/MirelUsb/MirelUsbConfig\\.cmake" "${_lib}/cmake/MirelUsb/MirelUsbConfigVersion\\.cmake"
  "usr/share/doc/MirelUsb/examples/[a-z_]+\\.(c|cpp|h)" "usr/share/doc/MirelUsb/examples/CMakeLists\\.txt"
  "usr/share/doc/MirelUsb/examples/Makefile" "usr/share/doc/MirelUsb/(README|CHANGELOG)\\.md" "usr/share/doc/MirelUsb/LICENSE"
  "usr/share/doc/MirelUsb/doc/guide\\.md" "usr/share/doc/MirelUsb/doc/[a-z_]+\\.md")
# The reference, where Doxygen made it: its main page, the simulator's header among the others.
if(WITH_REFERENCE)
  list(APPEND _files_libmirelusb-dev "usr/share/doc/MirelUsb/html/index\\.html"
    "usr/share/doc/MirelUsb/html/mirelsim_8h\\.html" "usr/share/doc/MirelUsb/html/.+")
endif()
set(_depends_libmirelusb-dev "")
set(_files_mirelusb-tools usr/bin/mirelctl)
set(_depends_mirelusb-tools "libmirelusb-sim1 ${_v}" "libc6")
# mirelctl's manual page and completion, where the tree has them.
if(EXISTS ${SOURCE_DIR}/tools/mirelctl/mirelctl.1)
  list(APPEND _files_mirelusb-tools "usr/share/man/man1/mirelctl\\.1(\\.gz)?")
endif()
if(EXISTS ${SOURCE_DIR}/tools/mirelctl/mirelctl.bash)
  list(APPEND _files_mirelusb-tools "usr/share/bash-completion/completions/mirelctl")
endif()
if(WITH_LIBUSB)
  list(APPEND _packages libmirelusb1)
  set(_files_libmirelusb1 "${_lib}/libmirelusb\\.so\\.1" "${_lib}/libmirelusb\\.so\\.${VERSION}"
    "usr/lib/udev/rules.d/[0-9]+-mirelusb\\.rules")
  set(_depends_libmirelusb1 "libusb-1\\.0-0" "libc6")
  list(APPEND _files_libmirelusb-dev "${_lib}/libmirelusb\\.so" "${_lib}/pkgconfig/mirelusb\\.pc"
    "${_lib}/cmake/MirelUsb/MirelUsb-mirelusb-targets(-[a-z]+)?\\.cmake")
  list(APPEND _depends_libmirelusb-dev "libmirelusb1 ${_v}")
  list(APPEND _depends_mirelusb-tools "libmirelusb1 ${_v}")
endif()

if(WITH_USBFS)
  list(APPEND _packages libmirelsim-usbfs1 libmirelsim-usbfs-dev)
  set(_files_libmirelsim-usbfs1 "${_lib}/libmirelsim-usbfs\\.so\\.1" "${_lib}/libmirelsim-usbfs\\.so\\.${VERSION}"
    usr/bin/mirel-emulate "usr/share/man/man1/mirel-emulate\\.1\\.gz")
  # umockdev's package holds the preload that mirel-emulate links.
  set(_depends_libmirelsim-usbfs1 "libumockdev0" "umockdev" "libc6")
  set(_files_libmirelsim-usbfs-dev "${_lib}/libmirelsim-usbfs\\.so" "${_lib}/pkgconfig/mirelsim-usbfs\\.pc"
    "${_lib}/cmake/MirelUsb/MirelUsb-mirelsim-usbfs-targets(-[a-z]+)?\\.cmake")
  set(_depends_libmirelsim-usbfs-dev "libmirelsim-usbfs1 ${_v}" "libmirelusb-dev ${_v}" "libmirelusb-sim-dev ${_v}")
endif()

# Every package: its copyright file and its changelog.
foreach(_package IN LISTS _packages)
  list(APPEND _files_${_package} "usr/share/doc/${_package}/copyright" "usr/share/doc/${_package}/changelog\\.gz")
endforeach()

# The licence's text as the copyright file must carry it: LICENSE after its copyright line.
file(READ ${SOURCE_DIR}/LICENSE _license)
if(NOT _license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n(.*)$")
  message(FATAL_ERROR "${SOURCE_DIR}/LICENSE has no copyright line")
endif()
set(_license_holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" _license_text)

# Exactly these packages, each named <package>_<version>_<architecture>.deb.
file(GLOB _debs RELATIVE ${OUT} ${OUT}/*.deb)
set(_expected_debs ${_packages})
list(TRANSFORM _expected_debs APPEND "_${VERSION}_${_arch}\\.deb")
mirel_expect_files("packages in ${OUT}" "${_debs}" "${_expected_debs}")

foreach(_package IN LISTS _packages)
  set(_deb ${OUT}/${_package}_${VERSION}_${_arch}.deb)
  mirel_run(_fields ${DPKG_DEB} -f ${_deb} Package Version Architecture Depends)
  foreach(_field "Package: ${_package}" "Version: ${VERSION}" "Architecture: ${_arch}")
    if(NOT _fields MATCHES "${_field}\n")
      message(FATAL_ERROR "${_package}: no field '${_field}' in\n${_fields}")
    endif()
  endforeach()
  string(REGEX MATCH "Depends: [^\n]*" _depends "${_fields}")
  foreach(_dependency IN LISTS _depends_${_package})
    if(NOT _depends MATCHES "[ ,]${_dependency}(,|$)" AND NOT _depends MATCHES "[ ,]${_dependency} ")
      message(FATAL_ERROR "${_package} does not depend on ${_dependency}: ${_depends}")
    endif()
  endforeach()

  # The files (directories aside), without "./" and link targets.
  mirel_run(_listing ${DPKG_DEB} -c ${_deb})
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_contents "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[-l][^ ]* +[^ ]+ +[0-9]+ [0-9-]+ [0-9:]+ \\./([^ ]+)")
      list(APPEND _contents "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  mirel_expect_files("files of ${_package}" "${_contents}" "${_files_${_package}}")

  # The copyright file: the format's header, the holder and the licence as LICENSE has them.
  set(_unpacked ${OUT}/unpacked/${_package})
  file(REMOVE_RECURSE ${_unpacked})
  file(MAKE_DIRECTORY ${_unpacked})
  mirel_run(_ ${DPKG_DEB} -x ${_deb} ${_unpacked})
  file(READ ${_unpacked}/usr/share/doc/${_package}/copyright _copyright)
  if(NOT _copyright MATCHES "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n"
     OR NOT _copyright MATCHES "\n\nFiles: \\*\nCopyright: ([^\n]+)\nLicense: Expat\n(.*)$")
    message(FATAL_ERROR "${_package}: its copyright file is not in the machine-readable format:\n${_copyright}")
  endif()
  set(_holder "${CMAKE_MATCH_1}")
  set(_text "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "(^|\n) \\.(\n|$)" "\\1\\2" _text "${_text}")
  string(REGEX REPLACE "(^|\n) " "\\1" _text "${_text}")
  string(STRIP "${_text}" _text)
  if(NOT _holder STREQUAL _license_holder OR NOT _text STREQUAL _license_text)
    message(FATAL_ERROR "${_package}: its copyright file does not carry LICENSE:\n${_copyright}")
  endif()
  message(STATUS "${_package}: ${_depends}")
endforeach()
