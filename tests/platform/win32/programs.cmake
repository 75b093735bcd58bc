# SPDX-License-Identifier: MIT
# The Windows test programs. The cross build makes bin/<name>_tests.exe of each, declared with
# mirel_add_win32_gtest where the Linux build declares the programs of the same folder
# (object_lock in tests/CMakeLists.txt, the others in this folder); the Linux build runs each one
# under Wine as the test wine_<name>, once: every program is one process, so its cases share the
# module state of the library they test.
# (exports_tests.exe, in tests/api/CMakeLists.txt, runs a process per case: wine_driver_exports.)
set(MIREL_WIN32_TEST_PROGRAMS export_host kernel_services object_lock driver_port
  notification_window native_dll sim_host full_profile_host w32_serial_host)
# Those that run against the native MirelUsb.dll through the emulated driver (emulated_driver/),
# as the test wine_<name> under scripts/with-emulated-driver; sim_driver_client tests the emulated
# driver's own control calls.
set(MIREL_WIN32_DRIVER_TEST_PROGRAMS driver_host full_profile_driver_host w32_serial_driver_host
  sim_driver_client)
