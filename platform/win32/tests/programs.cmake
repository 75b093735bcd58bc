# The Windows test programs. The cross build makes bin/<name>_test.exe of each (tests/CMakeLists.txt
# in this folder); the Linux build runs each one under Wine as the test wine_<name>.
set(MIREL_WIN32_TEST_PROGRAMS export_host kernel_services object_lock driver_port
  watcher_stub)
