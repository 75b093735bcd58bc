// SPDX-License-Identifier: MIT
#include "device_list.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "library.h"
#include "sim_mode.h"

namespace {

// Bounds the retries in ReadDeviceList, so a list that keeps being refused cannot hold the
// program.
constexpr int kListAttempts = 5;
constexpr uint32_t kPollMs = 10;

template <size_t N>
std::string Text(const char (&field)[N]) {
  // The search stops at the end of the array, so a field filled to its last character, with no
  // zero, is taken whole.
  return std::string(field, std::find(field, field + N, '\0'));
}

FT_STATUS ReadOnce(std::vector<ListedDevice>* devices) {
  DWORD count = 0;
  FT_STATUS status = D2xx().FT_CreateDeviceInfoList(&count);
  if (status != FT_OK) return status;
  // At least one node, so that the library gets a real address even when the count is 0.
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count != 0 ? count : 1);
  // The clearing is what lets the loop below recognise a node that the library did not fill.
  std::memset(nodes.data(), 0, nodes.size() * sizeof nodes[0]);
  status = D2xx().FT_GetDeviceInfoList(nodes.data(), &count);
  if (status != FT_OK) return status;
  // Reached only when both calls worked; after a failure the caller's vector keeps its former
  // content.
  devices->clear();
  for (DWORD i = 0; i < count; ++i) {
    const FT_DEVICE_LIST_INFO_NODE& node = nodes[i];
    // A node stays cleared when its device left during the listing: no handle and no id.
    if (node.ftHandle == nullptr && node.ID == 0) continue;
    // The index is the library's own, not the place in this vector: with node 1 skipped, the
    // indexes run 0, 2.
    devices->push_back(ListedDevice{i, Text(node.SerialNumber), node.Flags, node.ID, node.LocId, Text(node.Description)});
  }
  return FT_OK;
}

}  // namespace

FT_STATUS ReadDeviceList(std::vector<ListedDevice>* devices) {
  FT_STATUS status = FT_OK;
  for (int attempt = 0; attempt < kListAttempts; ++attempt) {
    status = ReadOnce(devices);
    // Only FT_INVALID_PARAMETER is worth another try; success and other errors end the loop at
    // once.
    if (status != FT_INVALID_PARAMETER) break;
  }
  return status;
}

FT_STATUS SettleDeviceList(uint32_t settleMs) {
  DWORD count = 0;
  // The count is dropped: this call is made to have the library look at the devices, and the wait
  // comes after it.
  const FT_STATUS status = D2xx().FT_CreateDeviceInfoList(&count);
  if (status != FT_OK) return status;
  if (!SimMode_Settle()) SleepMs(settleMs);
  return FT_OK;
}

bool IsListed(const std::vector<ListedDevice>& devices, const std::string& serial) {
  for (const ListedDevice& device : devices) {
    if (device.serial == serial) return true;
  }
  return false;
}

bool AwaitDevice(const std::string& serial, bool present, uint32_t timeoutMs) {
  std::vector<ListedDevice> devices;
  // Counts the sleeps only, not the time spent listing. A timeout of 0 still reads the list once;
  // 25 reads it at 0, 10, 20 and 30.
  for (uint32_t waited = 0;; waited += kPollMs) {
    if (ReadDeviceList(&devices) != FT_OK) return false;
    if (IsListed(devices, serial) == present) return true;
    if (waited >= timeoutMs) return false;
    SleepMs(kPollMs);
  }
}

void PrintDeviceTable(const std::vector<ListedDevice>& devices, const char* indent) {
  std::printf("%sIndex  Serial number     Flags       ID          LocId       Description\n", indent);
  for (const ListedDevice& device : devices) {
    std::printf("%s%5lu  %-16s  0x%08lx  0x%08lx  0x%08lx  %s\n", indent, static_cast<unsigned long>(device.index),
                device.serial.empty() ? "(none)" : device.serial.c_str(), static_cast<unsigned long>(device.flags),
                static_cast<unsigned long>(device.id), static_cast<unsigned long>(device.locId),
                device.description.c_str());
  }
  std::printf("%s%zu device%s ready\n", indent, devices.size(), devices.size() == 1 ? "" : "s");
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
