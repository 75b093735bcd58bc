# SPDX-License-Identifier: MIT
# Packages made by CPack from the install rules (cmake/MirelInstall.cmake):
#   Linux: Debian packages, one per component, prefix /usr:  cpack -G DEB  (in the build folder)
#   Windows (the cross build): one zip of everything:  cpack -G ZIP  (in build/win32)
set(CPACK_PACKAGE_NAME mirelusb)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Maintainer of the Debian packages; whoever distributes them sets their own address.
set(MIREL_PACKAGE_MAINTAINER "MirelUsb developers <maintainers@mirelusb.example>" CACHE STRING
  "The maintainer named in the packages: Name <address>")
set(CPACK_PACKAGE_CONTACT "${MIREL_PACKAGE_MAINTAINER}")
# Each package gives its own summary and description (mirel_debian_package below).
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# Only this project's components: nothing that a dependency's own install rules add.
set(CPACK_COMPONENTS_ALL libmirelusb libmirelusb-dev libmirelusb-sim libmirelusb-sim-dev libmirelsim-usbfs
  libmirelsim-usbfs-dev tools)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME MirelUsb-${PROJECT_VERSION}-win32)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Shared libraries: their shlibs entry, so that what links them depends on the version they
# came with or a later one; stripped, as Debian ships them.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
# All come from one source, which their changelog names.
set(CPACK_DEBIAN_PACKAGE_SOURCE mirelusb)
# What Debian asks of every package beyond its files (cmake/debian/): the copyright file in the
# machine-readable format, made from LICENSE, the changelog, compressed manual pages; ldconfig
# run through a trigger.
find_program(MIREL_GZIP gzip)
find_program(MIREL_DPKG_DEB dpkg-deb)
set(CPACK_MIREL_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_MIREL_GZIP ${MIREL_GZIP})
set(CPACK_MIREL_DPKG_DEB ${MIREL_DPKG_DEB})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/package_docs.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/ldconfig_trigger.cmake)
set(_version "(= ${PROJECT_VERSION})")

# mirel_debian_package(component package section description depends...)
function(mirel_debian_package component package section description)
  string(TOUPPER ${component} _c)
  set(CPACK_DEBIAN_${_c}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${_c}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_COMPONENT_${_c}_DESCRIPTION "${description}" PARENT_SCOPE)
  list(JOIN ARGN ", " _depends)
  set(CPACK_DEBIAN_${_c}_PACKAGE_DEPENDS "${_depends}" PARENT_SCOPE)
endfunction()

set(_dev_depends "")
# mirelctl loads libmirelusb.so.1 for real devices, libmirelusb-sim.so.1 for --simulate and demo.
set(_tools_depends "libmirelusb-sim1 ${_version}")
if(TARGET mirelusb)
  set(_dev_depends "libmirelusb1 ${_version}")
  list(APPEND _tools_depends "libmirelusb1 ${_version}")
else()
  # Without libusb-1.0 at build time there is no libmirelusb.so.1 to package.
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL libmirelusb)
endif()
mirel_debian_package(libmirelusb libmirelusb1 libs
  "D2XX function interface for Mirel USB-to-serial devices\nLets host programs written against FTDI's D2XX interface use the Mirel device\nthrough libusb-1.0. Includes the udev rule that gives the logged-in user\naccess to the default devices.")
mirel_debian_package(libmirelusb-dev libmirelusb-dev libdevel
  "D2XX function interface for Mirel devices - development files\nHeaders (ftd2xx.h, mirelusb.h), the development link, the pkg-config file,\nthe CMake package and the examples' sources."
  ${_dev_depends})
mirel_debian_package(libmirelusb-sim libmirelusb-sim1 libs
  "D2XX function interface on a simulated Mirel bus\nThe D2XX library on a simulated bus of Mirel devices, for tests, demos and\nhost programs' CI without hardware.")
mirel_debian_package(libmirelusb-sim-dev libmirelusb-sim-dev libdevel
  "D2XX function interface on a simulated Mirel bus - development files\nThe simulator's control header (mirelsim.h), the development link, the\npkg-config file and the CMake targets."
  "libmirelusb-sim1 ${_version}" "libmirelusb-dev ${_version}")
if(TARGET mirelsim-usbfs)
  mirel_debian_package(libmirelsim-usbfs libmirelsim-usbfs1 libs
    "Mirel devices emulated behind usbfs, for the D2XX library in tests\nEmulated Mirel devices behind the kernel's usbfs interface on umockdev, for\nthe D2XX library for real devices (libmirelusb1): mirel-emulate runs an\nunchanged host program on them; the library adds and drives them from a test.")
  mirel_debian_package(libmirelsim-usbfs-dev libmirelsim-usbfs-dev libdevel
    "Mirel devices emulated behind usbfs - development files\nThe development link, the pkg-config file and the CMake targets of the\nemulated devices, which a test links with the D2XX library for real devices."
    "libmirelsim-usbfs1 ${_version}" "libmirelusb-dev ${_version}" "libmirelusb-sim-dev ${_version}" "libumockdev-dev")
else()
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL libmirelsim-usbfs libmirelsim-usbfs-dev)
endif()
mirel_debian_package(tools mirelusb-tools utils
  "Command-line tool for Mirel USB-to-serial devices\nmirelctl lists, watches, configures and exercises Mirel devices through the\nD2XX interface, and runs a demo on the simulated bus."
  ${_tools_depends})

include(CPack)
