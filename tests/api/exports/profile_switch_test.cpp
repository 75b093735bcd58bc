// SPDX-License-Identifier: MIT
// The profile is the host's choice, read at the first exported call of any kind and kept: a
// process whose environment says "classic" at that call gets the classic set, whatever it sets
// afterwards (each case runs in its own process).
#include "support/exports_fixture.h"

namespace {

struct ClassicCase {
  const char* name;
  FT_STATUS (*call)(FT_HANDLE);
  FT_STATUS status;
};

// The classic set's fixed results, also for a device handle that works.
const ClassicCase kClassic[] = {
    {"SetDtr", [](FT_HANDLE h) { return FT_SetDtr(h); }, FT_INVALID_HANDLE},
    {"ClrRts", [](FT_HANDLE h) { return FT_ClrRts(h); }, FT_INVALID_HANDLE},
    {"Purge", [](FT_HANDLE h) { return FT_Purge(h, FT_PURGE_RX); }, FT_NOT_SUPPORTED},
    {"GetQueueStatus", [](FT_HANDLE h) {
       DWORD queued = 0;
       return FT_GetQueueStatus(h, &queued);
     }, FT_NOT_SUPPORTED},
    {"SetLatencyTimer", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 2); }, FT_NOT_SUPPORTED},
    {"Open", [](FT_HANDLE) {
       FT_HANDLE handle = nullptr;
       return FT_Open(0, &handle);
     }, FT_NOT_SUPPORTED},
    {"ListDevices", [](FT_HANDLE) {
       DWORD count = 0;
       return FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
     }, FT_NOT_SUPPORTED},
    {"8N2", [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, 8, FT_STOP_BITS_2, 0); }, FT_OK},
    {"word length 6", [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, 6, 0, 0); }, FT_INVALID_HANDLE},
    {"unknown serial", [](FT_HANDLE) {
       FT_HANDLE handle = nullptr;
       return FT_OpenEx(const_cast<char*>("NOSUCH"), FT_OPEN_BY_SERIAL_NUMBER, &handle);
     }, FT_IO_ERROR},
};

}  // namespace

class ProfileSwitch : public ExportsTest {};

TEST_F(ProfileSwitch, TheFirstCallFixesTheProfile) {
  SetProfileVariable("classic");
  DWORD version = 0;
  ASSERT_EQ(FT_GetLibraryVersion(&version), FT_OK);
  SetProfileVariable("full");
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("CLASSIC", &id);
  for (const ClassicCase& c : kClassic) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(handle), c.status);
  }
  // The classic set hands an open device out again.
  EXPECT_EQ(Open("CLASSIC"), handle);
}

// Without a known value the platform's default holds: full for the Linux libraries, classic
// for the DLLs. The value's case does not matter.
struct ChoiceCase {
  const char* value;  // none: unset
  bool full;
};

#if defined(_WIN32)
constexpr bool kFullByDefault = false;
#else
constexpr bool kFullByDefault = true;
#endif

class ProfileChoice : public ExportsTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ProfileChoice, SelectsItsProfile) {
  SetProfileVariable(GetParam().value);
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("CHOSEN", &id);
  EXPECT_EQ(FT_SetDtr(handle), GetParam().full ? FT_OK : FT_INVALID_HANDLE);
}

INSTANTIATE_TEST_SUITE_P(Values, ProfileChoice,
                         ::testing::Values(ChoiceCase{nullptr, kFullByDefault}, ChoiceCase{"", kFullByDefault},
                                           ChoiceCase{"fullest", kFullByDefault}, ChoiceCase{"Full", true},
                                           ChoiceCase{"CLASSIC", false}),
                         [](const ::testing::TestParamInfo<ChoiceCase>& info) {
                           const char* value = info.param.value;
                           return value == nullptr ? std::string("unset")
                                  : value[0] == '\0' ? std::string("empty")
                                                     : std::string(value);
                         });

TEST_F(ProfileSwitch, FullFromTheEnvironment) {
  UseProfile(Profile::Full);
  int id = 0;
  FT_HANDLE handle = OpenNewDevice("FULL", &id);
  EXPECT_EQ(FT_SetDtr(handle), FT_OK);
}
