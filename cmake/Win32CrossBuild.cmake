# SPDX-License-Identifier: MIT
# The 32-bit Windows build: a cross build of this same tree with MinGW-w64, in ${PROJECT_BINARY_DIR}/win32,
# whose MirelUsb.dll and test programs are checked from here - the DLL's tables with objdump, the
# test programs under Wine. Missing tools do not hide these tests: they report skipped.
option(MIREL_CROSS_WIN32 "Cross-build MirelUsb.dll for 32-bit Windows with MinGW-w64" ${PROJECT_IS_TOP_LEVEL})
find_program(MIREL_MINGW_CXX i686-w64-mingw32-g++-posix)
find_program(MIREL_MINGW_OBJDUMP i686-w64-mingw32-objdump)
find_program(MIREL_WINE wine)

set(_win32_build ${PROJECT_BINARY_DIR}/win32)
set(_win32_bin ${_win32_build}/bin)

set(_win32_off "")
if(NOT MIREL_CROSS_WIN32)
  set(_win32_off "the cross build is off (MIREL_CROSS_WIN32)")
elseif(MIREL_SANITIZE)
  set(_win32_off "sanitizer builds do not cross-build")
elseif(NOT MIREL_MINGW_CXX)
  set(_win32_off "i686-w64-mingw32-g++-posix is not installed")
endif()

if(NOT _win32_off)
  include(ExternalProject)
  # Only the toolchain, the test switch and GoogleTest's sources are passed on: nothing of this
  # build's flags (its sanitizers included) reaches the Windows build.
  ExternalProject_Add(mirel_win32_cross
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${_win32_build}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/mingw-i686.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DMIREL_BUILD_TESTS=${MIREL_BUILD_TESTS}
      -DMIREL_GTEST_SOURCE_DIR=${MIREL_GTEST_SOURCE_DIR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
endif()

if(NOT MIREL_BUILD_TESTS)
  return()
endif()

# mirel_win32_test(name reason-to-skip command...): the test runs the command, or, when there is
# a reason to skip, reports skipped with it.
function(mirel_win32_test name skip)
  if(skip)
    add_test(NAME ${name} COMMAND sh -c "echo 'skipped: ${skip}'; exit 77")
  else()
    add_test(NAME ${name} COMMAND ${ARGN})
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS win32)
endfunction()

# ---- The DLL's tables ------------------------------------------------------------------------
set(_skip_tables "${_win32_off}")
if(NOT _skip_tables AND NOT MIREL_MINGW_OBJDUMP)
  set(_skip_tables "i686-w64-mingw32-objdump is not installed")
endif()
set(_check_script ${PROJECT_SOURCE_DIR}/tests/platform/win32/check_dll.cmake)
# MirelUsb.dll exports the export set; MirelUsb-sim.dll the simulator's control API beside it.
string(REPLACE ";" "," _exports_MirelUsb "${MIREL_EXPORT_NAMES}")
string(REPLACE ";" "," _exports_MirelUsb-sim "${MIREL_EXPORT_NAMES};${MIREL_SIM_EXPORT_NAMES}")
# MirelSim-driver.dll, the control API for the devices behind the emulated driver, has it alone.
string(REPLACE ";" "," _exports_MirelSim-driver "${MIREL_SIM_EXPORT_NAMES}")
foreach(_dll MirelUsb MirelUsb-sim MirelSim-driver)
  set(_check_dll ${CMAKE_COMMAND} -DOBJDUMP=${MIREL_MINGW_OBJDUMP} -DDLL=${_win32_bin}/${_dll}.dll)
  mirel_win32_test(win32_${_dll}_exports "${_skip_tables}"
    ${_check_dll} -DCHECK=exports -DEXPECTED=${_exports_${_dll}} -P ${_check_script})
  mirel_win32_test(win32_${_dll}_imports "${_skip_tables}"
    ${_check_dll} -DCHECK=imports -P ${_check_script})
endforeach()

# ---- The test programs under Wine ------------------------------------------------------------
set(_skip_wine "${_win32_off}")
if(NOT _skip_wine AND NOT MIREL_WINE)
  set(_skip_wine "wine is not installed")
endif()
# A prefix of this build's own; no Mono or Gecko installers are offered when it is created.
set(_wine ${CMAKE_COMMAND} -E env WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml= ${MIREL_WINE})
# The first start creates the prefix, which takes a while; it is made once, before the programs.
mirel_win32_test(wine_prefix "${_skip_wine}" ${_wine} wineboot -i)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wineprefix)

include(${PROJECT_SOURCE_DIR}/tests/platform/win32/programs.cmake)
foreach(_program IN LISTS MIREL_WIN32_TEST_PROGRAMS)
  mirel_win32_test(wine_${_program} "${_skip_wine}" ${_wine} ${_win32_bin}/${_program}_tests.exe)
endforeach()
# One Wine server runs every program of the prefix, and message-only windows are visible from
# one program to the next: the programs take turns, so that none sees another's devices.
set(_wine_programs ${MIREL_WIN32_TEST_PROGRAMS})
list(TRANSFORM _wine_programs PREPEND wine_)

# mirelctl.exe on MirelUsb-sim.dll: the demo's whole tour as it stands (its paced stream takes two
# seconds, its unpaced loopback only 4 KiB), and a listing of simulated devices.
mirel_win32_test(wine_mirelctl_demo "${_skip_wine}" ${_wine} ${_win32_bin}/mirelctl.exe demo)
mirel_win32_test(wine_mirelctl_list "${_skip_wine}" ${_wine} ${_win32_bin}/mirelctl.exe --simulate 2 list)
set_tests_properties(${_wine_programs} wine_mirelctl_demo wine_mirelctl_list PROPERTIES
  FIXTURES_REQUIRED wineprefix RESOURCE_LOCK wineprefix)
set_tests_properties(wine_mirelctl_list PROPERTIES PASS_REGULAR_EXPRESSION "MIREL0002.*2 devices ready")
# A host that lists the devices and returns from main at once ends cleanly, every time: 160 runs,
# four at once (about 15 seconds).
mirel_win32_test(wine_list_and_exit "${_skip_wine}" ${PROJECT_SOURCE_DIR}/tests/support/run_repeatedly.sh
  4 40 ${_wine} ${_win32_bin}/list_and_exit.exe)
# A device plugged in while the host's first call sets device handling up is listed: the case of
# tests/api/exports in 100 processes of its own, four at once (about 8 seconds).
set(_plug_at_start DeviceList.DevicePluggedWhileTheHostStartsIsListed)
mirel_win32_test(wine_plug_at_start "${_skip_wine}" ${PROJECT_SOURCE_DIR}/tests/support/run_repeatedly.sh
  4 25 ${_wine} ${_win32_bin}/exports_sim_tests.exe --gtest_filter=${_plug_at_start})
set_tests_properties(wine_plug_at_start PROPERTIES FIXTURES_REQUIRED wineprefix RESOURCE_LOCK wineprefix)
# The Linux build's export tests and the background reader's (tests/api/exports, tests/adapter) on
# MirelUsb-sim.dll: each case in a process of its own, as there (about a minute). The Win32-style
# family is the ported serial program's here (wine_w32_serial_host); the device plugged while the
# host starts is the test above's.
mirel_win32_test(wine_sim_exports "${_skip_wine}" ${_wine} ${_win32_bin}/each_case.exe --own-bus exports_sim_tests.exe
  -${_plug_at_start})
set_tests_properties(wine_sim_exports PROPERTIES FIXTURES_REQUIRED wineprefix RESOURCE_LOCK wineprefix)
# A host that frees the library after listing: the library stays loaded and its window answers.
mirel_win32_test(wine_unload_while_watching "${_skip_wine}" ${_wine} ${_win32_bin}/unload_while_watching.exe)
set_tests_properties(wine_list_and_exit wine_unload_while_watching PROPERTIES
  FIXTURES_REQUIRED wineprefix RESOURCE_LOCK wineprefix)

# The Windows zip (CPack in the cross build): its contents, and C and C++ hosts built against it
# with MinGW-w64 and run under Wine.
find_program(MIREL_MINGW_CC i686-w64-mingw32-gcc-posix)
find_program(MIREL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 HINTS /usr/lib/llvm-14/bin)
set(_skip_zip "${_skip_wine}")
if(NOT _skip_zip AND NOT MIREL_MINGW_CC)
  set(_skip_zip "i686-w64-mingw32-gcc-posix is not installed")
endif()
set(_llvm_dlltool "")
if(MIREL_LLVM_DLLTOOL)
  set(_llvm_dlltool ${MIREL_LLVM_DLLTOOL})
endif()
mirel_win32_test(wine_package_zip "${_skip_zip}" ${CMAKE_COMMAND} -DBUILD=${_win32_build}
  -DOUT=${PROJECT_BINARY_DIR}/tests/win32_zip -DCPACK=${CMAKE_CPACK_COMMAND} -DVERSION=${PROJECT_VERSION}
  -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DCONSUMER=${PROJECT_SOURCE_DIR}/tests/install/consumer/consumer.c -DMINGW_CC=${MIREL_MINGW_CC}
  -DMINGW_CXX=${MIREL_MINGW_CXX} -DLLVM_DLLTOOL=${_llvm_dlltool} -DWINE=${MIREL_WINE}
  -DWINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix -P ${PROJECT_SOURCE_DIR}/tests/install/check_win32_zip.cmake)
set_tests_properties(wine_package_zip PROPERTIES FIXTURES_REQUIRED wineprefix
  RESOURCE_LOCK "wineprefix;mirel_cpack")

# ---- The native MirelUsb.dll against the emulated driver --------------------------------------
# scripts/with-emulated-driver runs each program in a prefix of its own (build/wineprefix-driver)
# with mireldrv.sys and the device host started around it, then stops the prefix: the programs
# take turns there too. The first run makes the prefix.
set(_with_driver ${CMAKE_COMMAND} -E env MIREL_WIN32_BIN=${_win32_bin}
  ${PROJECT_SOURCE_DIR}/scripts/with-emulated-driver ${PROJECT_BINARY_DIR}/wineprefix-driver --)
mirel_win32_test(wine_driver_prefix "${_skip_wine}" ${_with_driver} ${_win32_bin}/mireldrv-install.exe)
set_tests_properties(wine_driver_prefix PROPERTIES FIXTURES_SETUP wineprefix-driver)
set(_driver_tests wine_driver_prefix)
foreach(_program IN LISTS MIREL_WIN32_DRIVER_TEST_PROGRAMS)
  mirel_win32_test(wine_${_program} "${_skip_wine}" ${_with_driver} ${_win32_bin}/${_program}_tests.exe)
  set_tests_properties(wine_${_program} PROPERTIES FIXTURES_REQUIRED wineprefix-driver)
  list(APPEND _driver_tests wine_${_program})
endforeach()
# mirelctl.exe on the native library (its real-device mode), with devices behind the driver. It
# gives devices a fixed time to come up through their port cycle: three seconds, for a busy machine.
set(_plug_devices ${_win32_bin}/plug_devices.exe)
mirel_win32_test(wine_driver_mirelctl_list "${_skip_wine}" ${_with_driver} ${_plug_devices} 2 --
  mirelctl.exe list --settle 3000)
set_tests_properties(wine_driver_mirelctl_list PROPERTIES PASS_REGULAR_EXPRESSION "MIREL0002.*2 devices ready")
mirel_win32_test(wine_driver_mirelctl_loopback "${_skip_wine}" ${_with_driver} ${_plug_devices} 1 --
  mirelctl.exe loopback MIREL0001 --bytes 65536 --settle 3000)
set_tests_properties(wine_driver_mirelctl_loopback PROPERTIES PASS_REGULAR_EXPRESSION "every byte verified")
# The Linux build's export tests (tests/api/exports) on the native library: each case in a process of
# its own, as there. The cases that need the simulated bus's own entries mostly work here, since
# the generic-driver emulation runs in the device host; only the set-up failures of the listing
# and of the subscription cannot be had (they are the system's): left out. A device plugged while
# the host starts is the next test's.
mirel_win32_test(wine_driver_exports "${_skip_wine}" ${_with_driver} ${_win32_bin}/each_case.exe exports_tests.exe
  -*SetUpFailuresSimulatedBusOnly.*)
# About 200 processes under Wine (1.5 to 3 minutes in the runs seen): more time than the others get.
set_tests_properties(wine_driver_exports PROPERTIES TIMEOUT 600)
# A device plugged in while the host starts is listed, on the native library too: 40 runs, each
# in a process of its own (about 17 seconds).
mirel_win32_test(wine_driver_plug_at_start "${_skip_wine}" ${_with_driver} ${_win32_bin}/each_case.exe exports_tests.exe
  ${_plug_at_start} 40)
# The script hands on the command's exit status.
mirel_win32_test(wine_driver_exit_status "${_skip_wine}" sh -c "\"$0\" \"$@\"\ntest $? = 3"
  ${_with_driver} cmd /c exit 3)
list(APPEND _driver_tests wine_driver_mirelctl_list wine_driver_mirelctl_loopback wine_driver_exports
  wine_driver_plug_at_start wine_driver_exit_status)
set_tests_properties(${_driver_tests} PROPERTIES RESOURCE_LOCK wineprefix-driver)
set_tests_properties(wine_driver_mirelctl_list wine_driver_mirelctl_loopback wine_driver_exports
  wine_driver_plug_at_start wine_driver_exit_status PROPERTIES FIXTURES_REQUIRED wineprefix-driver)
