// SPDX-License-Identifier: MIT
// Filling a device-list node. See device_info_node.h.
#include "api/device_info_node.h"

#include <cstring>

#include "adapter/mirel_device.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"
#include "management/lifecycle.h"

namespace {

// Where the device descriptor holds its release number (two bytes, low byte first).
constexpr uint32_t kReleaseNumberAt = 12;

struct ReleaseType {
  uint16_t release;
  FT_DEVICE type;
};
// Releases are matched exactly, not as ranges: 0x0600 gives FT_DEVICE_232R, but 0x0601 is in no
// entry and gives FT_DEVICE_UNKNOWN.
constexpr ReleaseType kReleaseTypes[] = {
    {0x0200, FT_DEVICE_AM},    {0x0400, FT_DEVICE_BM},    {0x0500, FT_DEVICE_2232C},
    {0x0600, FT_DEVICE_232R},  {0x0700, FT_DEVICE_2232H}, {0x0800, FT_DEVICE_4232H},
    {0x0900, FT_DEVICE_232H},  {0x1000, FT_DEVICE_X_SERIES},
};

// The chip type that the descriptor's release number names (MirelUsb_DeviceType).
FT_DEVICE TypeOfDescriptor(const uint8_t (&descriptor)[DeviceDescriptorSize]) {
  const uint16_t release =
      static_cast<uint16_t>(descriptor[kReleaseNumberAt] | descriptor[kReleaseNumberAt + 1] << 8);
  for (const ReleaseType& known : kReleaseTypes) {
    if (known.release == release) return known.type;
  }
  return FT_DEVICE_UNKNOWN;
}

}  // namespace

void MirelUsb_DeviceInfoNodeSet(USBDeviceInformation* record, FT_DEVICE_LIST_INFO_NODE* node) {
  if (record == nullptr || node == nullptr) return;
  std::memset(node->Description, 0, sizeof node->Description);
  node->ftHandle = record;
  // Here the flag follows the USB handle, whereas the full node takes it from the device state.
  node->Flags = USBDeviceInformation_UsbHandleGet(record) != nullptr ? 1 : 0;
  // Listing a device also gives it its configuration record, without which MirelDevice_Read
  // refuses to run.
  MirelDevice_ConfigEnsure(record);
  node->Type = 0;
  node->ID = 0;
  node->LocId = 0;
  std::memset(node->SerialNumber, 0, sizeof node->SerialNumber);
  USBDeviceInformation_SerialnumberCopy(record, node->SerialNumber, sizeof node->SerialNumber);
}

void MirelUsb_FullDeviceInfoNodeSet(USBDeviceInformation* record, FT_DEVICE_LIST_INFO_NODE* node) {
  if (record == nullptr || node == nullptr) return;
  std::memset(node, 0, sizeof *node);
  MirelDevice_ConfigEnsure(record);
  const bool open = USBDeviceInformation_DeviceStateGet(record) == DeviceState::Open;
  node->Flags = open ? FT_FLAGS_OPENED : 0;
  // The texts and the descriptor in one hold of their lock: a listing takes it once per node.
  uint8_t descriptor[DeviceDescriptorSize];
  USBDeviceInformation_IdentityCopy(record, descriptor, node->SerialNumber, sizeof node->SerialNumber,
                                    node->Description, sizeof node->Description);
  node->Type = TypeOfDescriptor(descriptor);
  node->ID = MirelUsb_DeviceId(record);
  node->LocId = MirelUsb_LocationId(record);
  node->ftHandle = open ? MirelUsb_HandleOf(record) : nullptr;
}

FT_DEVICE MirelUsb_DeviceType(USBDeviceInformation* record) {
  uint8_t descriptor[DeviceDescriptorSize] = {};
  USBDeviceInformation_DeviceDescriptorCopy(record, descriptor);
  return TypeOfDescriptor(descriptor);
}

DWORD MirelUsb_DeviceId(USBDeviceInformation* record) {
  // Vendor ID in the upper half, product ID in the lower: 0x1234 and 0x5678 give 0x12345678. The
  // cast comes before the shift to keep it unsigned.
  return static_cast<DWORD>(USBDeviceInformation_VidGet(record)) << 16 | USBDeviceInformation_PidGet(record);
}

DWORD MirelUsb_LocationId(USBDeviceInformation* record) { return USBDeviceInformation_LocationIdGet(record); }

// The handle is the record's object header, the form that DeviceCall_Enter looks up in the
// registry.
FT_HANDLE MirelUsb_HandleOf(USBDeviceInformation* record) { return USBDeviceInformation_HeaderGet(record); }
