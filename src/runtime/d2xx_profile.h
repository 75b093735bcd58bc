// SPDX-License-Identifier: MIT
// The D2XX profile of the process: classic (the twelve working functions of the classic set, the
// others fixed results) or full (every call that the device can serve does real work). Read from
// the host's environment (MIRELUSB_D2XX) at the first exported call of any kind and kept for the
// life of the process, so that one process never sees the library change its behaviour. Without
// a choice the platform's default holds (Sys_DefaultD2xxProfile: full on Linux, classic on
// Windows).
#pragma once

enum class D2xxProfile { Classic, Full };

// The profile a value of the variable selects, without regard to case: "full" gives Full,
// "classic" Classic; none (unset), "" and every other value give `fallback`, *recognised (when
// given) false for those others.
D2xxProfile D2xxProfile_FromText(const char* value, D2xxProfile fallback, bool* recognised);

// The process's profile. The first call reads the variable through the platform (a value that is
// not recognised is traced at level 6); every later call, on any thread, gives the same profile.
// Its one caller is ProfileSet_Active (api/profile.h), which every export calls first, so the
// first exported call of any kind fixes it.
D2xxProfile D2xxProfile_Get();
