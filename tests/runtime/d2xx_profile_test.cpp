// SPDX-License-Identifier: MIT
// The D2XX profile: which values of MIRELUSB_D2XX select which profile, and that the first
// reading is kept for the process (each case runs in a process of its own).
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/d2xx_profile.h"

namespace {

struct ProfileCase {
  const char* value;  // none: unset
  D2xxProfile profile;
  bool recognised;
};

const ProfileCase kProfiles[] = {
    {nullptr, D2xxProfile::Classic, true}, {"", D2xxProfile::Classic, true},
    {"classic", D2xxProfile::Classic, true}, {"full", D2xxProfile::Full, true},
    {"FULL", D2xxProfile::Classic, false}, {"full ", D2xxProfile::Classic, false},
    {"fullest", D2xxProfile::Classic, false}, {"1", D2xxProfile::Classic, false},
};

}  // namespace

TEST(D2xxProfile, ValuesSelectTheirProfile) {
  for (const ProfileCase& c : kProfiles) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    bool recognised = !c.recognised;
    EXPECT_EQ(D2xxProfile_FromText(c.value, &recognised), c.profile);
    EXPECT_EQ(recognised, c.recognised);
  }
}

TEST(D2xxProfile, ReadFromTheEnvironment) {
  setenv("MIRELUSB_D2XX", "full", 1);
  EXPECT_EQ(D2xxProfile_Get(), D2xxProfile::Full);
}

TEST(D2xxProfile, KeptOnceRead) {
  unsetenv("MIRELUSB_D2XX");
  EXPECT_EQ(D2xxProfile_Get(), D2xxProfile::Classic);
  setenv("MIRELUSB_D2XX", "full", 1);
  EXPECT_EQ(D2xxProfile_Get(), D2xxProfile::Classic);
}
