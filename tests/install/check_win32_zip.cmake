# SPDX-License-Identifier: MIT
# Makes the Windows zip with CPack from the cross build, unpacks it and checks what it holds; then
# builds consumer.c against it as a Windows user does, with MinGW-w64, and runs it under Wine:
#   consumer_sim.exe  C host on MirelUsb-sim.dll, through its import library
#   consumer.exe      C host on MirelUsb.dll, through its import library
#   consumer_cxx.exe  the same as C++, with the link line doc/windows.md gives for C++ hosts
#   consumer_def.exe  C host on MirelUsb.dll through a Microsoft-format import library made from
#                     MirelUsb.def by llvm-dlltool, binding the decorated names to the
#                     undecorated exports as Microsoft's lib /def /machine:x86 does
#   send_receive.exe  the example, with the line the zip's README gives for it, on the
#                     simulated library
#   and the zip's own mirelctl.exe, on the simulated library beside it
#   cmake -DBUILD=<build/win32> -DOUT=<dir> -DCPACK=<cpack> -DVERSION=<x.y.z> -DSOURCE_DIR=<tree> -DCONSUMER=<consumer.c>
#         -DMINGW_CC=<gcc> -DMINGW_CXX=<g++> -DLLVM_DLLTOOL=<llvm-dlltool or empty> -DWINE=<wine> -DWINEPREFIX=<dir>
#         -P check_win32_zip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/script_support.cmake)

file(REMOVE_RECURSE ${OUT})
mirel_run(_ ${CPACK} -G ZIP -B ${OUT} WORKING_DIRECTORY ${BUILD})
set(_zip ${OUT}/MirelUsb-${VERSION}-win32.zip)
if(NOT EXISTS ${_zip})
  message(FATAL_ERROR "no ${_zip}")
endif()
file(MAKE_DIRECTORY ${OUT}/unpacked)
mirel_run(_ ${CMAKE_COMMAND} -E tar xf ${_zip} WORKING_DIRECTORY ${OUT}/unpacked)
set(_top ${OUT}/unpacked/MirelUsb-${VERSION}-win32)

file(GLOB_RECURSE _files RELATIVE ${_top} ${_top}/*)
mirel_expect_files("files of the zip" "${_files}"
  "bin/MirelUsb\\.dll;bin/MirelUsb-sim\\.dll;bin/mirelctl\\.exe;lib/libMirelUsb\\.dll\\.a;lib/libMirelUsb-sim\\.dll\\.a;lib/MirelUsb\\.def;lib/MirelUsb-sim\\.def;include/ftd2xx\\.h;include/mirelusb\\.h;include/mirelsim\\.h;README\\.md;CHANGELOG\\.md;LICENSE;examples/send_receive\\.cpp;examples/[a-z_]+\\.(c|cpp|h)")

# The licence as the tree has it; the zip's own README, which says how to build a host with
# MinGW and with Microsoft's tools.
file(READ ${_top}/LICENSE _zip_license)
file(READ ${SOURCE_DIR}/LICENSE _license)
if(NOT _zip_license STREQUAL _license)
  message(FATAL_ERROR "the zip's LICENSE is not the tree's")
endif()
file(READ ${_top}/README.md _readme)
foreach(_part "# MirelUsb for Windows" "## Building a host with MinGW-w64" "## Building a host with Microsoft's tools"
              "lib /def:lib\\MirelUsb.def /machine:x86")
  string(FIND "${_readme}" "${_part}" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "the zip's README.md has no '${_part}'")
  endif()
endforeach()

# The .def names each __stdcall entry with its argument bytes, as Microsoft's tools expect.
file(STRINGS ${_top}/lib/MirelUsb.def _def)
foreach(_entry "LIBRARY MirelUsb.dll" "  FT_OpenEx@12" "  FT_Read@16" "  FT_Rescan@0" "  MirelUsb_ClearRegister@0")
  list(FIND _def "${_entry}" _at)
  if(_at LESS 0)
    message(FATAL_ERROR "MirelUsb.def has no line '${_entry}'")
  endif()
endforeach()

set(_host_flags -I${_top}/include -DEXPECTED_VERSION="${VERSION}" -L${_top}/lib)
mirel_run(_ ${MINGW_CC} ${CONSUMER} ${_host_flags} -DCONSUMER_SIMULATED -lMirelUsb-sim -o ${_top}/bin/consumer_sim.exe)
mirel_run(_ ${MINGW_CC} ${CONSUMER} ${_host_flags} -lMirelUsb -o ${_top}/bin/consumer.exe)
mirel_run(_ ${MINGW_CXX} -x c++ ${CONSUMER} -x none ${_host_flags} -lMirelUsb
  -static-libgcc -static-libstdc++ -Wl,-Bstatic -lwinpthread -Wl,-Bdynamic -o ${_top}/bin/consumer_cxx.exe)
set(_programs consumer_sim consumer consumer_cxx)
# The README's line for the example on the simulated bus, with this machine's MinGW C++ compiler.
string(REGEX MATCH "\n(g\\+\\+ -DMIREL_EXAMPLE_SIMULATE examples/send_receive\\.cpp[^\n]*)" _ "${_readme}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "the zip's README.md has no line that builds examples/send_receive.cpp")
endif()
string(REGEX REPLACE "^g\\+\\+ " "" _example_line "${CMAKE_MATCH_1}")
separate_arguments(_example_line UNIX_COMMAND "${_example_line}")
mirel_run(_ ${MINGW_CXX} ${_example_line} WORKING_DIRECTORY ${_top})
file(RENAME ${_top}/send_receive.exe ${_top}/bin/send_receive.exe)
if(LLVM_DLLTOOL)
  mirel_run(_ ${LLVM_DLLTOOL} -m i386 -k -d ${_top}/lib/MirelUsb.def -l ${OUT}/MirelUsb.lib)
  mirel_run(_ ${MINGW_CC} ${CONSUMER} -I${_top}/include -DEXPECTED_VERSION="${VERSION}" ${OUT}/MirelUsb.lib
    -o ${_top}/bin/consumer_def.exe)
  list(APPEND _programs consumer_def)
else()
  message(STATUS "llvm-dlltool not found: the import library from MirelUsb.def is not tried")
endif()

set(_wine ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${WINE})
foreach(_program IN LISTS _programs)
  mirel_run(_out ${_wine} ${_top}/bin/${_program}.exe)
  if(NOT _out MATCHES "consumer: MirelUsb ${VERSION}")
    message(FATAL_ERROR "${_program}.exe:\n${_out}")
  endif()
  message(STATUS "${_program}.exe: ${_out}")
endforeach()

mirel_run(_out ${_wine} ${_top}/bin/send_receive.exe)
if(NOT _out MATCHES "read back 13: Hello, Mirel!")
  message(FATAL_ERROR "send_receive.exe from the zip's example:\n${_out}")
endif()

# The zip's mirelctl.exe finds the simulated library beside it.
mirel_run(_out ${_wine} ${_top}/bin/mirelctl.exe --simulate 1 list)
if(NOT _out MATCHES "MIREL0001")
  message(FATAL_ERROR "mirelctl.exe from the zip listed no device:\n${_out}")
endif()
