# SPDX-License-Identifier: MIT
# Install rules in the GNUInstallDirs layout. Every file belongs to one component, and each
# component is one of the packages that cmake/MirelPackaging.cmake makes:
#   libmirelusb          libmirelusb.so.1 (real devices through libusb-1.0), the udev rule
#   libmirelusb-dev      ftd2xx.h, mirelusb.h, libmirelusb.so, mirelusb.pc, the CMake package,
#                        the examples' sources and build files, LICENSE, README.md,
#                        CHANGELOG.md, the guides of doc/ and the reference (html/, where
#                        Doxygen made it)
#   libmirelusb-sim      libmirelusb-sim.so.1 (the simulated bus)
#   libmirelusb-sim-dev  mirelsim.h, libmirelusb-sim.so, mirelusb-sim.pc, its CMake targets
#   libmirelsim-usbfs    libmirelsim-usbfs.so.1 (devices emulated behind usbfs on umockdev) and
#                        mirel-emulate, which runs a host program on them, with its man page
#   libmirelsim-usbfs-dev libmirelsim-usbfs.so, mirelsim-usbfs.pc, its CMake targets (the header
#                        is libmirelusb-sim-dev's mirelsim.h)
#   tools                mirelctl, its man page and its completion
# On Windows the same components hold the DLLs, their import libraries and .def files.
include(CMakePackageConfigHelpers)

set(MIREL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MirelUsb)

install(FILES ${PROJECT_SOURCE_DIR}/include/ftd2xx.h ${PROJECT_SOURCE_DIR}/include/mirelusb.h
  DESTINATION ${MIREL_INSTALL_INCLUDEDIR} COMPONENT libmirelusb-dev)
install(FILES ${PROJECT_SOURCE_DIR}/include/mirelsim.h
  DESTINATION ${MIREL_INSTALL_INCLUDEDIR} COMPONENT libmirelusb-sim-dev)

# pkg-config files carry absolute paths, as the system's own do; the prefix is the one of the
# install itself (cmake --install --prefix, or /usr for the packages), so it is filled in then.
# LIBS gives the link flags in place of -l<library>; REQUIRES the packages it needs.
function(mirel_install_pkgconfig name library description component)
  cmake_parse_arguments(PARSE_ARGV 4 _pc "" "LIBS;REQUIRES" "")
  foreach(_dir LIBDIR INCLUDEDIR)
    set(_relative ${CMAKE_INSTALL_${_dir}})
    if(_dir STREQUAL "INCLUDEDIR")
      set(_relative ${MIREL_INSTALL_INCLUDEDIR})
    endif()
    if(IS_ABSOLUTE "${_relative}")
      set(MIREL_PC_${_dir} "${_relative}")
    else()
      set(MIREL_PC_${_dir} "\${prefix}/${_relative}")
    endif()
  endforeach()
  set(MIREL_PC_NAME ${name})
  set(MIREL_PC_LIBS "-l${library}")
  if(_pc_LIBS)
    set(MIREL_PC_LIBS "${_pc_LIBS}")
  endif()
  set(MIREL_PC_REQUIRES "")
  if(_pc_REQUIRES)
    set(MIREL_PC_REQUIRES "Requires: ${_pc_REQUIRES}\n")
  endif()
  set(MIREL_PC_DESCRIPTION "${description}")
  set(MIREL_PC_PREFIX "@MIREL_PC_PREFIX@")
  set(_template ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc.in)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/mirelusb.pc.in ${_template} @ONLY)
  # Each install fills in its own copy, so that two installs at once (a prefix and a package)
  # do not share one.
  set(_destination "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(_destination "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  endif()
  install(CODE "
    set(MIREL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    string(MD5 _mirel_install \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(_mirel_pc \"${PROJECT_BINARY_DIR}/pkgconfig/\${_mirel_install}/${name}.pc\")
    configure_file(\"${_template}\" \"\${_mirel_pc}\" @ONLY)
    file(INSTALL DESTINATION \"${_destination}\" TYPE FILE FILES \"\${_mirel_pc}\")"
    COMPONENT ${component})
endfunction()

# mirel_install_library(target runtime-component dev-component pkg-config-name description
# [LIBS flags] [REQUIRES packages]): the shared library with its SONAME link in the runtime
# component, the development link, its pkg-config file and its CMake targets
# (MirelUsb::<target>) in the development component.
function(mirel_install_library target runtime dev pcname description)
  if(WIN32)
    install(TARGETS ${target}
      RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${runtime}
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${dev})
    install(FILES $<TARGET_PROPERTY:${target},MIREL_DEF_FILE>
      DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${dev})
    return()
  endif()
  install(TARGETS ${target} EXPORT MirelUsb-${target}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${runtime} NAMELINK_COMPONENT ${dev})
  install(EXPORT MirelUsb-${target} NAMESPACE MirelUsb:: FILE MirelUsb-${target}-targets.cmake
    DESTINATION ${MIREL_CMAKE_PACKAGE_DIR} COMPONENT ${dev})
  mirel_install_pkgconfig(${pcname} ${target} "${description}" ${dev} ${ARGN})
endfunction()

if(WIN32)
  mirel_install_library(MirelUsb libmirelusb libmirelusb-dev mirelusb "")
elseif(TARGET mirelusb)
  mirel_install_library(mirelusb libmirelusb libmirelusb-dev mirelusb
    "D2XX interface for Mirel USB-to-serial devices, through libusb-1.0")
endif()
mirel_install_library(mirelusb-sim libmirelusb-sim libmirelusb-sim-dev mirelusb-sim
  "D2XX interface on the simulated Mirel bus, for tests and host programs' CI")
if(TARGET mirelsim-usbfs)
  # A program that hosts the emulated devices runs the library for real devices under umockdev's
  # preload, which must be loaded ahead of libc.
  mirel_install_library(mirelsim-usbfs libmirelsim-usbfs libmirelsim-usbfs-dev mirelsim-usbfs
    "Mirel devices emulated behind usbfs on umockdev, for the library for real devices in tests"
    LIBS "-Wl,--no-as-needed -lumockdev-preload -Wl,--as-needed -lmirelsim-usbfs" REQUIRES "mirelusb")
endif()

if(NOT WIN32)
  # find_package(MirelUsb CONFIG): MirelUsb::mirelusb and MirelUsb::mirelusb-sim, each when its
  # development package is installed.
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MirelUsbConfig.cmake.in
    ${PROJECT_BINARY_DIR}/MirelUsbConfig.cmake INSTALL_DESTINATION ${MIREL_CMAKE_PACKAGE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/MirelUsbConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/MirelUsbConfig.cmake ${PROJECT_BINARY_DIR}/MirelUsbConfigVersion.cmake
    DESTINATION ${MIREL_CMAKE_PACKAGE_DIR} COMPONENT libmirelusb-dev)
endif()

# The examples' sources, as documentation of a host program; on Linux with their build files
# (CMake and pkg-config), which build them from the install.
set(_example_files PATTERN "*.c" PATTERN "*.cpp" PATTERN "*.h")
if(WIN32)
  set(_examples_destination examples)
else()
  set(_examples_destination ${CMAKE_INSTALL_DOCDIR}/examples)
  list(APPEND _example_files PATTERN "CMakeLists.txt" PATTERN "Makefile")
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${_examples_destination}
  COMPONENT libmirelusb-dev FILES_MATCHING ${_example_files})

# The licence, the README and the changelog: beside the examples on Linux; at the top of the
# Windows zip, where the README is the zip's own (doc/zip/README.md).
set(_docs ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
if(WIN32)
  install(FILES ${_docs} DESTINATION . COMPONENT libmirelusb-dev)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/zip/README.md DESTINATION . COMPONENT libmirelusb-dev)
else()
  install(FILES ${_docs} ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT libmirelusb-dev)
  # The guides the README links to, in the same places beside it.
  file(GLOB _guides ${PROJECT_SOURCE_DIR}/doc/*.md)
  install(FILES ${_guides} DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc COMPONENT libmirelusb-dev)
  if(TARGET doc)
    install(DIRECTORY ${MIREL_DOC_OUTPUT}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html
      COMPONENT libmirelusb-dev)
  endif()
endif()

# mirelctl installs itself, as the tools component (tools/mirelctl/CMakeLists.txt).
