// SPDX-License-Identifier: MIT
// A shared library that has started its detection thread stays loaded when the host closes it:
// dlclose would otherwise unmap the code the thread runs, and its next device event would crash
// the host. Each case runs in a process of its own, which has not loaded the library before.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ftd2xx.h"

namespace {

class LibraryUnload : public ::testing::TestWithParam<const char*> {};

TEST_P(LibraryUnload, StaysLoadedAfterTheHostClosesIt) {
  void* library = dlopen(GetParam(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using ListFunction = FT_STATUS (*)(LPDWORD);
  auto list = reinterpret_cast<ListFunction>(dlsym(library, "FT_CreateDeviceInfoList"));
  ASSERT_NE(list, nullptr);
  DWORD count = 0;
  list(&count);  // sets up device handling; its status depends on the machine's devices
  ASSERT_EQ(dlclose(library), 0);
  void* again = dlopen(GetParam(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(again, nullptr) << GetParam() << " was unloaded under its own threads";
  if (again != nullptr) dlclose(again);
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryUnload, ::testing::Values(MIREL_SIM_LIBRARY, MIREL_LIBRARY),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Simulated") : std::string("Real");
                         });

}  // namespace
