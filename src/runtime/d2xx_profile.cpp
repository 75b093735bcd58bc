// SPDX-License-Identifier: MIT
// The process's D2XX profile. See d2xx_profile.h.
#include "runtime/d2xx_profile.h"

#include <atomic>
#include <cstring>

#include "runtime/definitions.h"
#include "seam/kernel.h"

namespace {

constexpr char kVariable[] = "MIRELUSB_D2XX";
constexpr int32_t kTraceLevelSettings = 6;

// 0 until read, then 1 + the profile.
std::atomic<int> storedProfile{0};

D2xxProfile ReadProfile() {
  char value[64];
  const bool set = Sys_EnvironmentRead(kVariable, value, sizeof value);
  bool recognised = true;
  const D2xxProfile profile = D2xxProfile_FromText(set ? value : nullptr, &recognised);
  if (!recognised) {
    Definitions_Trace(DEFINITIONS_HERE(), "MIRELUSB_D2XX has a value other than full or classic: classic",
                      kTraceLevelSettings);
  }
  return profile;
}

}  // namespace

D2xxProfile D2xxProfile_FromText(const char* value, bool* recognised) {
  const bool known = value == nullptr || value[0] == '\0' || std::strcmp(value, "classic") == 0 ||
                     std::strcmp(value, "full") == 0;
  if (recognised != nullptr) *recognised = known;
  return value != nullptr && std::strcmp(value, "full") == 0 ? D2xxProfile::Full : D2xxProfile::Classic;
}

D2xxProfile D2xxProfile_Get() {
  int stored = storedProfile.load(std::memory_order_acquire);
  if (stored == 0) {
    // Two first calls at once may both read; the first to store decides for both.
    int expected = 0;
    const int read = 1 + static_cast<int>(ReadProfile());
    stored = storedProfile.compare_exchange_strong(expected, read, std::memory_order_acq_rel) ? read : expected;
  }
  return static_cast<D2xxProfile>(stored - 1);
}
