// An open device record on the simulated bus, built directly without the lifecycle: a sim
// device, a record initialised with its path, the device handle open, the device acquired and
// given a configuration record with its defaults. Shared by the tests and the timing program.
#pragma once
#include <cstdint>

#include "adapter/mirel_config_data.h"
#include "adapter/mirel_device.h"
#include "device/usb_device_information.h"
#include "mirelsim.h"
#include "usbio/driver_control.h"

struct SimDeviceRecord {
  int id = 0;
  USBDeviceInformation* device = nullptr;
  MirelConfigData* config = nullptr;
};

// Adds a sim device and builds its open record; false when a step fails (what was made stays
// in *out for SimDeviceRecord_Close).
inline bool SimDeviceRecord_Open(const char* serial, SimDeviceRecord* out) {
  out->id = MirelSim_AddDevice(0x0403, 0x8C70, serial);
  char path[256] = {};
  if (out->id <= 0 || MirelSim_InterfacePath(out->id, path, sizeof path) == 0) return false;
  out->device = USBDeviceInformation_FromHeader(USBDeviceInformation_Create());
  if (USBDeviceInformation_Init(out->device, path, nullptr, nullptr) != ResultOk) return false;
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
