// SPDX-License-Identifier: MIT
// What the examples share: waiting for a device to be listed (or to leave the list), opening
// it once it is, and reporting a failed D2XX call. Only ftd2xx.h is needed.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ftd2xx.h"

// 1 while a ready device has this serial number, 0 when none has, -1 when the list failed.
// Listing a device also gives it its serial settings: a device is listed before it is opened.
inline int IsListed(const char* serial) {
  FT_DEVICE_LIST_INFO_NODE nodes[32];
  DWORD count = 0;
  if (FT_CreateDeviceInfoList(&count) != FT_OK) return -1;
  if (count > 32) count = 32;
  // A device that leaves between the two calls makes the count too large: the next poll retries.
  if (FT_GetDeviceInfoList(nodes, &count) != FT_OK) return 0;
  for (DWORD i = 0; i < count; ++i) {
    if (std::strncmp(nodes[i].SerialNumber, serial, sizeof nodes[i].SerialNumber) == 0) return 1;
  }
  return 0;
}

// Polls the list until the device is listed (present) or gone (!present); false when that did
// not happen within waitMs or the list failed. A new device is listed only after it has cycled
// its port.
inline bool AwaitListed(const char* serial, bool present, int waitMs) {
  for (int waitedMs = 0; waitedMs < waitMs; waitedMs += 20) {
    const int listed = IsListed(serial);
    if (listed < 0) return false;
    if ((listed == 1) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// True for FT_OK; otherwise prints which call failed with which status.
inline bool Succeeded(FT_STATUS status, const char* call) {
  if (status != FT_OK) std::fprintf(stderr, "%s failed with status %lu\n", call, static_cast<unsigned long>(status));
  return status == FT_OK;
}

// Waits up to waitMs for the device to be listed, then opens it by serial number. Null, after
// saying why, when it is not listed in time or FT_OpenEx fails.
inline FT_HANDLE OpenWhenListed(const char* serial, int waitMs) {
  if (!AwaitListed(serial, true, waitMs)) {
    std::fprintf(stderr, "no ready device has serial number %s\n", serial);
    return nullptr;
  }
  FT_HANDLE handle = nullptr;
  if (!Succeeded(FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &handle), "FT_OpenEx")) return nullptr;
  return handle;
}
