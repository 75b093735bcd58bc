// SPDX-License-Identifier: MIT
// The D2XX device list as the tool reads it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ftd2xx.h"

struct ListedDevice {
  DWORD index;
  std::string serial;
  DWORD flags;
  DWORD id;     // vendor id << 16 | product id
  DWORD locId;  // where the device is plugged in (0: the platform gives no location)
  std::string description;
};

// FT_CreateDeviceInfoList, then FT_GetDeviceInfoList of that many nodes. A device that leaves in
// between makes the second call refuse the count; the pair is then tried again. Listing a device
// is also what gives it its serial settings, so a device is listed before it is opened.
FT_STATUS ReadDeviceList(std::vector<ListedDevice>* devices);

// Sets up device handling and gives the devices found time to come up: each is read once and
// then re-enumerated (its port cycles) before it is listed. On the simulated bus this waits until
// the bus settled; elsewhere it waits settleMs.
FT_STATUS SettleDeviceList(uint32_t settleMs);

bool IsListed(const std::vector<ListedDevice>& devices, const std::string& serial);
// Polls the list until the device is listed (present) or gone (!present). False when timeoutMs
// passed first or the list could not be read.
bool AwaitDevice(const std::string& serial, bool present, uint32_t timeoutMs);

// The table of `mirelctl list`, each line after `indent`.
void PrintDeviceTable(const std::vector<ListedDevice>& devices, const char* indent = "");
// Sleeps the calling thread.
void SleepMs(uint32_t ms);
