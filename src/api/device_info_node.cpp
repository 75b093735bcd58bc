// Filling a device-list node. See device_info_node.h.
#include "api/device_info_node.h"

#include <cstring>

#include "adapter/mirel_config_data.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"

namespace {

// The configuration record is made under the record's lock and only while the record still has
// none: two threads listing at once must not replace (and so free) a configuration record that
// a third thread is already using. Once set, it is never replaced.
void GiveConfigurationRecord(USBDeviceInformation* record) {
  if (USBDeviceInformation_SpecialDevSettingGet(record) != nullptr) return;
  ACCESS_GUARD(record);
  if (USBDeviceInformation_SpecialDevSettingGet(record) != nullptr) return;
  if (ObjectHeader* config = MirelConfigData_New()) USBDeviceInformation_SpecialDevSettingSet(record, config);
}

}  // namespace

void MirelUsb_DeviceInfoNodeSet(USBDeviceInformation* record, FT_DEVICE_LIST_INFO_NODE* node) {
  if (record == nullptr || node == nullptr) return;
  std::memset(node->Description, 0, sizeof node->Description);
  node->ftHandle = record;
  node->Flags = USBDeviceInformation_UsbHandleGet(record) != nullptr ? 1 : 0;
  GiveConfigurationRecord(record);
  node->Type = 0;
  node->ID = 0;
  node->LocId = 0;
  std::memset(node->SerialNumber, 0, sizeof node->SerialNumber);
  USBDeviceInformation_SerialnumberCopy(record, node->SerialNumber, sizeof node->SerialNumber);
}
