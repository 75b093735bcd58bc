// SPDX-License-Identifier: MIT
// Marks the definition of an exported entry. Every export asks for its profile's set first
// (ProfileSet_Active, api/profile.h), so that the first exported call of any kind fixes the
// profile. Every api source
// includes this header, so each definition is checked against its public declaration (a
// definition in an extern "C" block whose parameters differ from the declaration does not
// compile).
//
// Elsewhere than on Windows the build hides every symbol that is not marked, and the version
// script then keeps exactly the names of exports.txt. On Windows the .def file names the
// exports undecorated, and WINAPI in the definition gives them the __stdcall convention.
#pragma once
#include "ftd2xx.h"
#include "mirelusb.h"

// The core is built with MIREL_BUILDING_LIBRARY, so the public header declares the system types
// itself and no system header reaches the core.
#if defined(_WINDOWS_) || defined(_INC_WINDOWS)
#error "the core includes no system header"
#endif

#if defined(_WIN32)
#define MIREL_EXPORT
#else
#define MIREL_EXPORT __attribute__((visibility("default")))
#endif

// The library's version word: major 1, minor 6, build 3 in the three low bytes, as D2XX encodes
// its versions (FT_GetLibraryVersion; FT_GetDriverVersion in the full profile).
constexpr DWORD kLibraryVersion = 0x00010603;
