// SPDX-License-Identifier: MIT
// The process's D2XX profile. See d2xx_profile.h.
#include "runtime/d2xx_profile.h"

#include <atomic>

#include "runtime/definitions.h"
#include "seam/kernel.h"

namespace {

constexpr char kVariable[] = "MIRELUSB_D2XX";
constexpr int32_t kTraceLevelSettings = 6;

// 0 until read, then 1 + the profile.
std::atomic<int> storedProfile{0};

// Whether two texts are equal without regard to the case of ASCII letters.
bool SameName(const char* a, const char* b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

D2xxProfile ReadProfile() {
  const D2xxProfile fallback = D2xxProfile_FromText(Sys_DefaultD2xxProfile(), D2xxProfile::Classic, nullptr);
  char value[64];
  const bool set = Sys_EnvironmentRead(kVariable, value, sizeof value);
  bool recognised = true;
  const D2xxProfile profile = D2xxProfile_FromText(set ? value : nullptr, fallback, &recognised);
  if (!recognised) {
    Definitions_Trace(DEFINITIONS_HERE(),
                      fallback == D2xxProfile::Full ? "MIRELUSB_D2XX has a value other than full or classic: full"
                                                    : "MIRELUSB_D2XX has a value other than full or classic: classic",
                      kTraceLevelSettings);
  }
  return profile;
}

}  // namespace

D2xxProfile D2xxProfile_FromText(const char* value, D2xxProfile fallback, bool* recognised) {
  const bool full = value != nullptr && SameName(value, "full");
  const bool classic = value != nullptr && SameName(value, "classic");
  if (recognised != nullptr) *recognised = value == nullptr || value[0] == '\0' || full || classic;
  return full ? D2xxProfile::Full : classic ? D2xxProfile::Classic : fallback;
}

D2xxProfile D2xxProfile_Get() {
  int stored = storedProfile.load(std::memory_order_acquire);
  if (stored == 0) {
    // Two first calls at once may both read; the first to store decides for both.
    int expected = 0;
    // The added 1 keeps 0 free to mean "not read yet": Classic is stored as 1 and Full as 2.
    const int read = 1 + static_cast<int>(ReadProfile());
    // A failed exchange writes the value already stored into expected, so a thread that read 2
    // after another stored 1 also returns Classic.
    stored = storedProfile.compare_exchange_strong(expected, read, std::memory_order_acq_rel) ? read : expected;
  }
  return static_cast<D2xxProfile>(stored - 1);
}
