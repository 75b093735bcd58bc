// SPDX-License-Identifier: MIT
// The D2XX profile: which values of MIRELUSB_D2XX select which profile, what holds without a
// choice, and that the first reading is kept for the process (each case runs in a process of
// its own).
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/d2xx_profile.h"

namespace {

struct ProfileCase {
  const char* value;  // none: unset
  D2xxProfile profile;  // with the fallback Classic; the fallback itself where not recognised
  bool recognised;
};

constexpr D2xxProfile kFallback = D2xxProfile::Classic;

const ProfileCase kProfiles[] = {
    {nullptr, kFallback, true},         {"", kFallback, true},
    {"classic", D2xxProfile::Classic, true}, {"CLASSIC", D2xxProfile::Classic, true},
    {"full", D2xxProfile::Full, true},  {"FULL", D2xxProfile::Full, true},
    {"Full", D2xxProfile::Full, true},  {"full ", kFallback, false},
    {"fullest", kFallback, false},      {"ful", kFallback, false},
    {"1", kFallback, false},
};

}  // namespace

TEST(D2xxProfile, ValuesSelectTheirProfile) {
  for (const D2xxProfile fallback : {D2xxProfile::Classic, D2xxProfile::Full}) {
    for (const ProfileCase& c : kProfiles) {
      SCOPED_TRACE(c.value ? c.value : "(unset)");
      bool recognised = !c.recognised;
      const D2xxProfile expected = c.recognised && c.value != nullptr && c.value[0] != '\0' ? c.profile : fallback;
      EXPECT_EQ(D2xxProfile_FromText(c.value, fallback, &recognised), expected);
      EXPECT_EQ(recognised, c.recognised);
    }
  }
}

// The Linux libraries serve the full profile when the host chooses none.
TEST(D2xxProfile, FullWithoutAChoice) {
  unsetenv("MIRELUSB_D2XX");
  EXPECT_EQ(D2xxProfile_Get(), D2xxProfile::Full);
}

TEST(D2xxProfile, ReadFromTheEnvironment) {
  setenv("MIRELUSB_D2XX", "Classic", 1);
  EXPECT_EQ(D2xxProfile_Get(), D2xxProfile::Classic);
}

TEST(D2xxProfile, KeptOnceRead) {
  setenv("MIRELUSB_D2XX", "classic", 1);
  EXPECT_EQ(D2xxProfile_Get(), D2xxProfile::Classic);
  setenv("MIRELUSB_D2XX", "full", 1);
  EXPECT_EQ(D2xxProfile_Get(), D2xxProfile::Classic);
}
