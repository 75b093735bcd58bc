// SPDX-License-Identifier: MIT
// The one place where the process's profile chooses the library's behaviour. See profile.h.
#include "api/profile.h"

#include "runtime/d2xx_profile.h"

const ProfileSet& ProfileSet_Active() {
  return D2xxProfile_Get() == D2xxProfile::Full ? FullProfileSet : ClassicProfileSet;
}
