// SPDX-License-Identifier: MIT
#include "support/lifecycle_fixture.h"

#include <algorithm>

#include "containers/list.h"
#include "device/usb_device_information.h"
#include "usbio/driver_control.h"
#include "management/registry.h"
#include "management/setup.h"

// Registers a method table whose functions count their calls, then looks up the records and lists
// the library keeps for the simulated devices. The table holds plain functions, so these static
// atomics are what connects a test with them: it sets the results beforehand and reads the counts
// afterwards.
std::atomic<int> CountingMethods::opens{0};
std::atomic<int> CountingMethods::closes{0};
std::atomic<int> CountingMethods::resets{0};
std::atomic<Result> CountingMethods::openResult{ResultOk};
std::atomic<Result> CountingMethods::closeResult{ResultOk};

namespace {
Result CountOpen(USBDeviceInformation*) {
  ++CountingMethods::opens;
  return CountingMethods::openResult.load();
}
Result CountClose(USBDeviceInformation*) {
  ++CountingMethods::closes;
  return CountingMethods::closeResult.load();
}
// Resets the way the device's own Reset method does: request 0 with the values 0, 1 and 2.
Result CountReset(USBDeviceInformation* record) {
  // Counted before the requests go out, so the count rises even when one of them fails and ends
  // the sequence early.
  ++CountingMethods::resets;
  for (uint16_t value : {0, 1, 2}) {
    const Result result = USBDeviceIO_VendorRequest(USBDeviceInformation_UsbHandleGet(record), 0, value, 0);
    if (result != ResultOk) return result;
  }
  return ResultOk;
}
}  // namespace

DeviceMethods CountingMethods::Table(bool withReset) {
  // Value-initialised, so Reset stays null when withReset is false, as does any method not
  // assigned here.
  DeviceMethods table{};
  table.Open = CountOpen;
  table.Close = CountClose;
  if (withReset) table.Reset = CountReset;
  return table;
}

void LifecycleTest::SetUpAndRegister(bool withReset) {
  // A failed ASSERT leaves only this function; the calling test carries on unless it checks for a
  // fatal failure.
  ASSERT_EQ(USBDeviceIO_InitDeviceHandling(), ResultOk);
  const DeviceMethods table = CountingMethods::Table(withReset);
  ASSERT_EQ(USBDeviceIO_RegisterVIDPID(kVid, kPid, &table), ResultOk);
  Settle();
}

USBDeviceInformation* LifecycleTest::RecordOf(int id) {
  // Searches the present devices, not the ready ones, so a record found here need not satisfy
  // IsReady.
  return USBDeviceInformation_FindByPath(PresentDeviceList.load(), PathOf(id).c_str());
}

int32_t LifecycleTest::StateOf(int id) {
  USBDeviceInformation* record = RecordOf(id);
  // -1 stands for a device without a record.
  return record != nullptr ? USBDeviceInformation_DeviceStateGet(record) : -1;
}

bool LifecycleTest::IsReady(USBDeviceInformation* record) {
  return Registry_Holds(ReadyDeviceList.load(), USBDeviceInformation_HeaderGet(record));
}

uint32_t LifecycleTest::ReadyCount() { return List_CountGet(ReadyDeviceList.load()); }

uint32_t LifecycleTest::Count(const std::vector<uint32_t>& codes, uint32_t code) {
  return static_cast<uint32_t>(std::count(codes.begin(), codes.end(), code));
}
