// SPDX-License-Identifier: MIT
// A device record of the core on a simulated device, built directly without the lifecycle:
// SimDeviceRecord_Init plugs the device in and initialises a record with its interface path;
// SimDeviceRecord_Open also opens the device handle, acquires the device and gives the record a
// configuration record with its defaults. Free of GoogleTest: the white-box tests
// (device_fixture.h) and the measuring programs share it.
#pragma once
#include <cstdint>
#include <string>

#include "adapter/mirel_config_data.h"
#include "adapter/mirel_device.h"
#include "device/usb_device_information.h"
#include "support/sim_devices.h"
#include "usbio/driver_control.h"

struct SimDeviceRecord {
  int id = 0;
  USBDeviceInformation* device = nullptr;
  MirelConfigData* config = nullptr;
};

// Adds a sim device and a record initialised with its path, without a handle; false when a step
// fails (what was made stays in *out for SimDeviceRecord_Close).
inline bool SimDeviceRecord_Init(const char* serial, SimDeviceRecord* out) {
  out->id = simdevices::Add(serial);
  const std::string path = out->id != 0 ? simdevices::PathOf(out->id) : std::string();
  if (path.empty()) return false;
  out->device = USBDeviceInformation_FromHeader(USBDeviceInformation_Create());
  return out->device != nullptr && USBDeviceInformation_Init(out->device, path.c_str(), nullptr, nullptr) == ResultOk;
}

// Adds a sim device and builds its open record; false when a step fails (what was made stays
// in *out for SimDeviceRecord_Close).
inline bool SimDeviceRecord_Open(const char* serial, SimDeviceRecord* out) {
  if (!SimDeviceRecord_Init(serial, out)) return false;
  if (USBDeviceIO_OpenDevice(out->device) != ResultOk) return false;
  uint32_t returned = 0;
  const SysHandle handle = USBDeviceInformation_UsbHandleGet(out->device);
  if (USBDeviceIO_IOCTL(handle, IoctlAcquire, nullptr, 0, nullptr, 0, &returned) != ResultOk) return false;
  ObjectHeader* settings = MirelConfigData_New();
  out->config = MirelConfigData_FromHeader(settings);
  return out->config != nullptr && USBDeviceInformation_SpecialDevSettingSet(out->device, settings) == ResultOk;
}

// Destroys the handlers and the record.
inline void SimDeviceRecord_Close(SimDeviceRecord* record) {
  MirelDevice_Close(record->device);
  USBDeviceInformation_Destroy(&record->device);
  record->config = nullptr;
}
