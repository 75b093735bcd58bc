// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "runtime/definitions.h"
#include "seam/driver_port.h"
#include "usbio/driver_control.h"
#include "support/device_fixture.h"

namespace {

// The record that the device methods hand to USBDeviceIO_SetConfiguration.
ConfigurationRequest OpenRequest() {
  // The empty braces zero the fields that are not set below.
  ConfigurationRequest request = {};
  request.word1 = 1;
  request.transferSize = 4096;
  return request;
}

// Configure needs Open before it: without a stored handle, SetConfiguration gets null and answers
// ResultMissing. The ASSERTs inside these helpers leave only the helper, so a test goes on after a
// failed Open.
class DriverControl : public SimDeviceTest {
 protected:
  void Open() { ASSERT_EQ(USBDeviceIO_OpenDevice(device_), ResultOk); }
  SysHandle Handle() const { return USBDeviceInformation_UsbHandleGet(device_); }
  void Configure() {
    ConfigurationRequest request = OpenRequest();
    ASSERT_EQ(USBDeviceIO_SetConfiguration(Handle(), &request), ResultOk);
  }
};

// The record is 18 bytes without padding: the request is byte 13, the value bytes 14 and 15, the
// index bytes 16 and 17, low byte first. Value 0x0108 therefore appears as 08 01.
TEST(VendorRequestRecord, HasTheDriverLayoutByteForByte) {
  VendorRequestRecord record = USBDeviceIO_VendorRequestRecord(4, 0x0108, 0);
  const uint8_t expected[18] = {0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0x04, 0x08, 0x01, 0x00, 0x00};
  ASSERT_EQ(sizeof record, sizeof expected);
  EXPECT_EQ(std::memcmp(&record, expected, sizeof expected), 0);
  // The two bytes of each number differ, so a swapped byte order or exchanged fields would show:
  // 0x34 | 0x12 << 8 gives 0x1234.
  record = USBDeviceIO_VendorRequestRecord(0xAB, 0x1234, 0x5678);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_EQ(bytes[13], 0xAB);
  EXPECT_EQ(bytes[14] | bytes[15] << 8, 0x1234);
  EXPECT_EQ(bytes[16] | bytes[17] << 8, 0x5678);
}

TEST_F(DriverControl, VendorRequestReachesTheDevice) {
  Open();
  EXPECT_EQ(USBDeviceIO_VendorRequest(Handle(), 4, 0x0108, 0), ResultOk);
  MirelSimVendorRequest seen[4];
  ASSERT_EQ(MirelSim_VendorRequests(id_, seen, 4), 1u);
  EXPECT_EQ(seen[0].request, 4);
  EXPECT_EQ(seen[0].value, 0x0108);
  EXPECT_EQ(seen[0].index, 0);
  // Only the last entry is compared, because Open has already logged a request of its own.
  EXPECT_EQ(ControlLogFrom(ControlLogSize() - 1), std::vector<uint32_t>{IoctlVendorRequest});
}

TEST_F(DriverControl, OpenDeviceStoresTheHandleAndAsksForTheConfiguration) {
  uint32_t start = ControlLogSize();
  Open();
  SysHandle first = Handle();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(ControlLogFrom(start), std::vector<uint32_t>{IoctlGetConfiguration});
  Open();
  EXPECT_NE(Handle(), first);
  EXPECT_EQ(MirelSim_OpenHandles(id_), 1u) << "the earlier handle was closed";

  // The open itself succeeds and its handle is stored before the configuration request fails, so
  // the result is a driver failure with a usable handle left in the record.
  MirelSim_FailIoctl(id_, IoctlGetConfiguration, 1);
  EXPECT_EQ(USBDeviceIO_OpenDevice(device_), ResultDriverFailed);
  EXPECT_NE(Handle(), nullptr) << "the handle stays when only the check failed";

  // With the device gone the open fails. The record must then drop its earlier handle too, which
  // the null handle and the count of 0 confirm.
  ASSERT_EQ(MirelSim_Unplug(id_), 0);
  EXPECT_EQ(USBDeviceIO_OpenDevice(device_), ResultMissing);
  EXPECT_EQ(Handle(), nullptr);
  EXPECT_EQ(MirelSim_OpenHandles(id_), 0u);
  EXPECT_EQ(USBDeviceIO_OpenDevice(nullptr), ResultMissing);
}

struct ConfigurationCase {
  uint8_t start;
  std::vector<uint32_t> codes;
};

// The first read decides whether to unconfigure, the second whether to set. From 0 there is
// nothing to undo, so only the set follows; from 1 both reads find the wanted state and nothing is
// sent; from 2 the device is unconfigured first, and the second read then leads to the set.
TEST_F(DriverControl, SetConfigurationSendsReadUnconfigureReadSet) {
  const ConfigurationCase cases[] = {
      {0, {IoctlGetConfiguration, IoctlGetConfiguration, IoctlSetConfiguration}},
      {1, {IoctlGetConfiguration, IoctlGetConfiguration}},
      {2, {IoctlGetConfiguration, IoctlUnconfigure, IoctlGetConfiguration, IoctlSetConfiguration}},
  };
  Open();
  ConfigurationRequest request = OpenRequest();
  for (const ConfigurationCase& c : cases) {
    ASSERT_EQ(MirelSim_SetConfiguration(id_, c.start), 0);
    uint32_t start = ControlLogSize();
    EXPECT_EQ(USBDeviceIO_SetConfiguration(Handle(), &request), ResultOk) << int(c.start);
    EXPECT_EQ(ControlLogFrom(start), c.codes) << "from configuration " << int(c.start);
    EXPECT_EQ(MirelSim_Configuration(id_), 1);
  }
  // The loop leaves the device in configuration 1, where no set request is sent and the armed
  // fault would never be met. Starting from 0 makes the call reach it.
  MirelSim_SetConfiguration(id_, 0);
  MirelSim_FailIoctl(id_, IoctlSetConfiguration, 1);
  EXPECT_EQ(USBDeviceIO_SetConfiguration(Handle(), &request), ResultDriverFailed);
  EXPECT_EQ(USBDeviceIO_SetConfiguration(Handle(), nullptr), ResultMissing);
}

TEST_F(DriverControl, GetConfigurationFillsTheByteOnlyOnSuccess) {
  Open();
  MirelSim_SetConfiguration(id_, 2);
  uint8_t value = 0xEE;
  EXPECT_EQ(USBDeviceIO_GetConfiguration(Handle(), &value), ResultOk);
  EXPECT_EQ(value, 2);
  MirelSim_FailIoctl(id_, IoctlGetConfiguration, 1);
  // The 0xEE shows that a failed request overwrites the caller's byte with 0 and does not leave it
  // alone.
  value = 0xEE;
  EXPECT_EQ(USBDeviceIO_GetConfiguration(Handle(), &value), ResultDriverFailed);
  EXPECT_EQ(value, 0);
  // A null destination is accepted: the request still succeeds and the value is dropped.
  EXPECT_EQ(USBDeviceIO_GetConfiguration(Handle(), nullptr), ResultOk);
}

TEST_F(DriverControl, DeviceDescriptorIsStoredOnlyWhenEighteenBytesCame) {
  Open();
  uint8_t answer[19];
  for (uint8_t i = 0; i < sizeof answer; ++i) answer[i] = static_cast<uint8_t>(0x40 + i);
  // The lengths lie on both sides of the exact size. A wrong length is no error to the caller: the
  // result is still ResultOk, and only the unchanged record tells that nothing was stored.
  for (uint32_t length : {17u, 18u, 19u}) {
    uint8_t before[18];
    std::memset(before, 0xEE, sizeof before);
    // The record is refilled in each round. Otherwise the 19-byte round would find the bytes
    // stored by the 18-byte round, and an answer cut to 18 bytes would look the same as one that
    // was refused.
    USBDeviceInformation_DeviceDescriptorSet(device_, before);
    ASSERT_EQ(MirelSim_SetDescriptor(id_, 1, 0, answer, length), 0);
    EXPECT_EQ(USBDeviceIO_GetDeviceDescriptor(device_), ResultOk) << length;
    uint8_t stored[18];
    USBDeviceInformation_DeviceDescriptorCopy(device_, stored);
    EXPECT_EQ(std::memcmp(stored, length == 18 ? answer : before, sizeof stored), 0) << length;
  }
  MirelSim_FailIoctl(id_, IoctlGetDescriptor, 1);
  EXPECT_EQ(USBDeviceIO_GetDeviceDescriptor(device_), ResultDriverFailed);
}

TEST_F(DriverControl, TheDevicesOwnDescriptorsGiveItsSerialNumber) {
  Open();
  ASSERT_EQ(USBDeviceIO_GetDeviceDescriptor(device_), ResultOk);
  uint8_t descriptor[18];
  USBDeviceInformation_DeviceDescriptorCopy(device_, descriptor);
  EXPECT_EQ(descriptor[0], 18);
  EXPECT_EQ(descriptor[1], 1);
  char* serial = USBDeviceIO_GetStringDescriptor(device_, descriptor[DeviceDescriptorSerialIndex]);
  ASSERT_NE(serial, nullptr);
  EXPECT_STREQ(serial, "SERIAL1");
  // The returned text belongs to the caller, who releases it with Definitions_FreeText.
  Definitions_FreeText(serial);
  EXPECT_EQ(USBDeviceIO_GetStringDescriptor(device_, 0x77), nullptr) << "an index the device refuses";
  EXPECT_EQ(USBDeviceIO_GetStringDescriptor(nullptr, 3), nullptr);
}

// The first byte must equal the number of bytes received and the second must be 3. In the first
// two cases six bytes arrive but the length byte says 8 or 4. A bare two-byte header gives null,
// not an empty text.
TEST_F(DriverControl, MalformedStringDescriptorsGiveNoText) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"length byte larger", {8, 3, 'S', 0, 'N', 0}},
      {"length byte smaller", {4, 3, 'S', 0, 'N', 0}},
      {"type not 3", {6, 1, 'S', 0, 'N', 0}},
      {"two bytes long", {2, 3}},
      {"one byte long", {1}},
  };
  Open();
  for (const Case& c : cases) {
    ASSERT_EQ(MirelSim_SetDescriptor(id_, 3, 3, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), 0);
    char* text = USBDeviceIO_GetStringDescriptor(device_, 3);
    EXPECT_EQ(text, nullptr) << c.name;
    Definitions_FreeText(text);
  }
  // The well-formed counterpart: 2 header bytes and two UTF-16 units of 2 bytes make the length 6.
  const uint8_t good[] = {6, 3, 'S', 0, 'N', 0};
  MirelSim_SetDescriptor(id_, 3, 3, good, sizeof good);
  char* text = USBDeviceIO_GetStringDescriptor(device_, 3);
  EXPECT_STREQ(text, "SN");
  Definitions_FreeText(text);
}

// Open is not called here, so the record in device_ holds no handle either. The log must stay
// empty, which proves that each call stops before the driver.
TEST_F(DriverControl, NoHandleGivesTwoAndReachesNoDriver) {
  ConfigurationRequest request = OpenRequest();
  uint8_t value = 0xEE;
  const std::function<Result()> calls[] = {
      [] { return USBDeviceIO_IOCTL(nullptr, IoctlCyclePort, nullptr, 0, nullptr, 0, nullptr); },
      [&] { return USBDeviceIO_GetConfiguration(nullptr, &value); },
      [&] { return USBDeviceIO_SetConfiguration(nullptr, &request); },
      [] { return USBDeviceIO_VendorRequest(nullptr, 4, 0x0108, 0); },
      [&] { return USBDeviceIO_GetDeviceDescriptor(device_); },
  };
  uint32_t start = ControlLogSize();
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) EXPECT_EQ(calls[i](), ResultMissing) << i;
  // GetConfiguration clears the byte even when it has no handle to ask with.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(USBDeviceIO_GetStringDescriptor(device_, 3), nullptr);
  EXPECT_TRUE(ControlLogFrom(start).empty());
}

TEST_F(DriverControl, AFailedRequestIsReportedAndTracedAtLevelSeven) {
  Open();
  // Tracing and the error report must both be switched on before the failing request, as both
  // outputs are checked.
  TraceToFile();
  Definitions_ErrorBoxEnabledSet(1);
  MirelSim_FailIoctl(id_, IoctlVendorRequest, 1);
  // The 99 makes it visible that a failed request sets the returned count to 0.
  uint32_t returned = 99;
  VendorRequestRecord record = USBDeviceIO_VendorRequestRecord(2, 0, 0);
  testing::internal::CaptureStderr();
  Result result = USBDeviceIO_IOCTL(Handle(), IoctlVendorRequest, &record, sizeof record, nullptr, 0, &returned);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, ResultDriverFailed);
  EXPECT_EQ(returned, 0u);
  EXPECT_NE(report.find("src/usbio/driver_control.cpp->USBDeviceIO_IOCTL->"), std::string::npos) << report;
  EXPECT_NE(report.find("failed with error 1F"), std::string::npos) << report;
  std::string trace = TraceText();
  EXPECT_NE(trace.find(": src/usbio/driver_control.cpp->USBDeviceIO_IOCTL->"), std::string::npos) << trace;
  EXPECT_NE(trace.find(":no message\n"), std::string::npos) << trace;

  EXPECT_EQ(USBDeviceIO_VendorRequest(Handle(), 2, 0, 0), ResultOk) << "the fault was used up";
}

// The pipe gets a handle of its own beside the one in the record, hence two open handles. The
// caller owns it and must close it.
TEST_F(DriverControl, EndpointHandleBindsANewHandleToThePipe) {
  Open();
  Configure();
  SysHandle writer = USBDeviceIO_EndpointHandle(device_, 0x02, SYS_ACCESS_WRITE, SYS_SHARE_WRITE);
  ASSERT_NE(writer, nullptr);
  EXPECT_NE(writer, Handle());
  EXPECT_EQ(MirelSim_OpenHandles(id_), 2u);
  uint32_t sent = 0;
  ASSERT_TRUE(Sys_DriverWrite(writer, "abc", 3, &sent));
  EXPECT_EQ(sent, 3u);
  // The array is zeroed and larger than the data, so the three received bytes end in a null for
  // the string comparison.
  char received[8] = {};
  EXPECT_EQ(MirelSim_Received(id_, received, sizeof received), 3u);
  EXPECT_STREQ(received, "abc");
  Sys_DriverCancel(writer);
  Sys_DriverClose(writer);
}

// Two failures are told apart. When binding fails, the new handle is closed and only
// USBDeviceIO_IOCTL reports; when the open fails, no request is made and
// USBDeviceIO_EndpointHandle reports itself.
TEST_F(DriverControl, EndpointHandleReportsOnlyAFailedOpen) {
  Open();
  Configure();
  Definitions_ErrorBoxEnabledSet(1);

  MirelSim_FailIoctl(id_, IoctlBindPipe, 1);
  testing::internal::CaptureStderr();
  SysHandle reader = USBDeviceIO_EndpointHandle(device_, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ);
  std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reader, nullptr);
  EXPECT_EQ(MirelSim_OpenHandles(id_), 1u) << "the handle that could not be bound was closed";
  EXPECT_EQ(report.find("USBDeviceIO_EndpointHandle"), std::string::npos) << report;
  EXPECT_NE(report.find("USBDeviceIO_IOCTL"), std::string::npos) << "the request itself is reported";

  ASSERT_EQ(MirelSim_Unplug(id_), 0);
  // A new capture starts here, so the report of the failed bind cannot satisfy the check on the
  // failed open.
  testing::internal::CaptureStderr();
  reader = USBDeviceIO_EndpointHandle(device_, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ);
  report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reader, nullptr);
  EXPECT_NE(report.find("->USBDeviceIO_EndpointHandle->"), std::string::npos) << report;

  USBDeviceInformation_Clean(device_);
  EXPECT_EQ(USBDeviceIO_EndpointHandle(device_, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ), nullptr)
      << "a record without a path opens nothing";
  EXPECT_EQ(USBDeviceIO_EndpointHandle(nullptr, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ), nullptr);
}

// The record takes over the handles given to it, so the test does not close them. Setting the
// stored handle again must not close it, or the record would keep a dead handle.
TEST_F(DriverControl, UsbHandleSetClosesADifferentPreviousHandle) {
  WideChar* path = Definitions_ToWide(path_.c_str());
  SysHandle first = Sys_DriverOpen(path, SYS_ACCESS_READ, SYS_SHARE_READ | SYS_SHARE_WRITE);
  SysHandle second = Sys_DriverOpen(path, SYS_ACCESS_READ, SYS_SHARE_READ | SYS_SHARE_WRITE);
  Definitions_FreeWide(path);
  ASSERT_NE(first, SYS_INVALID_HANDLE);
  ASSERT_NE(second, SYS_INVALID_HANDLE);

  EXPECT_EQ(USBDeviceInformation_UsbHandleSet(device_, first), ResultOk);
  EXPECT_EQ(USBDeviceInformation_UsbHandleSet(device_, first), ResultOk);
  EXPECT_EQ(MirelSim_OpenHandles(id_), 2u) << "the same handle again closes nothing";
  EXPECT_EQ(USBDeviceInformation_UsbHandleSet(device_, second), ResultOk);
  EXPECT_EQ(MirelSim_OpenHandles(id_), 1u);
  EXPECT_EQ(Handle(), second);
  // SYS_INVALID_HANDLE is stored as null and closes the previous handle, so readers of the record
  // need to test for null only.
  EXPECT_EQ(USBDeviceInformation_UsbHandleSet(device_, SYS_INVALID_HANDLE), ResultOk);
  EXPECT_EQ(Handle(), nullptr);
  EXPECT_EQ(MirelSim_OpenHandles(id_), 0u);
}

// Clean must close the handle before the record forgets it; a null handle with a count of 1 would
// be a leak.
TEST_F(DriverControl, CleanClosesTheHandle) {
  Open();
  USBDeviceInformation_Clean(device_);
  EXPECT_EQ(Handle(), nullptr);
  EXPECT_EQ(MirelSim_OpenHandles(id_), 0u);
}

}  // namespace
