// SPDX-License-Identifier: MIT
// Host threads read a device record while the detection thread changes it: every value they
// take must be one that was stored, never a mix (and ThreadSanitizer must see no race).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "device/usb_device_information.h"

namespace {

// The two methods serve as distinguishable addresses for the tables; the test does not call them.
Result MethodA(USBDeviceInformation*) { return 100; }
Result MethodB(USBDeviceInformation*) { return 200; }

// Five slots get the same method, so a table read halfway through a change would hold both and
// match neither original. The other three are set to null by hand because the table starts
// uninitialised.
DeviceMethods TableOf(DeviceActionMethod action) {
  DeviceMethods table;
  for (DeviceActionMethod* slot : {&table.Open, &table.Close, &table.Prepare, &table.Spare, &table.Reset}) {
    *slot = action;
  }
  table.Read = nullptr;
  table.Write = nullptr;
  table.SetTimeouts = nullptr;
  return table;
}

TEST(USBDeviceInformationThreads, ReadersSeeOnlyStoredValues) {
  ObjectHeader* header = USBDeviceInformation_Create();
  auto* record = static_cast<USBDeviceInformation*>(header->instance);
  const DeviceMethods tables[2] = {TableOf(MethodA), TableOf(MethodB)};
  const char* serials[2] = {"AAAAAAAAAAAA", "BBBBBBBBBBBB"};
  const int32_t states[2] = {6, 8};
  // First values are stored before any thread starts, so a reader cannot meet an unset serial
  // number or table and count it as mixed.
  USBDeviceInformation_SerialnumberSet(record, serials[0]);
  USBDeviceInformation_DeviceMethodsSet(record, &tables[0]);
  USBDeviceInformation_DeviceStateSet(record, states[0]);

  std::atomic<bool> done{false};
  // Each setter call stands alone, so a reader may see the new serial number together with the old
  // table. The test therefore checks each value by itself, not the combination.
  std::thread writer([&] {
    for (int i = 0; i < 3000; ++i) {
      USBDeviceInformation_SerialnumberSet(record, serials[i % 2]);
      USBDeviceInformation_DeviceMethodsSet(record, &tables[i % 2]);
      USBDeviceInformation_DeviceStateSet(record, states[i % 2]);
      USBDeviceInformation_IsDeviceAccuiredSet(record, static_cast<uint32_t>(i % 2));
    }
    done = true;
  });
  // Readers add to a shared counter, and the main thread checks it once they have ended.
  std::atomic<int> mixed{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        char serial[32];
        USBDeviceInformation_SerialnumberCopy(record, serial, sizeof serial);
        uint8_t descriptor[DeviceDescriptorSize];
        char listed[32], description[8];
        USBDeviceInformation_IdentityCopy(record, descriptor, listed, sizeof listed, description, sizeof description);
        DeviceMethods table;
        USBDeviceInformation_DeviceMethodsCopy(record, &table);
        int32_t state = USBDeviceInformation_DeviceStateGet(record);
        // Serial number, table and state must each equal one of the two stored values as a whole.
        bool whole = (std::string(serial) == serials[0] || std::string(serial) == serials[1]) &&
                     (std::string(listed) == serials[0] || std::string(listed) == serials[1]) &&
                     (std::memcmp(&table, &tables[0], sizeof table) == 0 ||
                      std::memcmp(&table, &tables[1], sizeof table) == 0) &&
                     (state == states[0] || state == states[1]) &&
                     USBDeviceInformation_IsDeviceAcquiredGet(record) <= 1;
        if (!whole) ++mixed;
      }
    });
  }
  // The writer sets done as its last step, which ends the reader loops. The record may be
  // destroyed only after all threads are joined, since they use it without owning it.
  writer.join();
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(mixed, 0);
  header->Destroy(&header);
}

}  // namespace
