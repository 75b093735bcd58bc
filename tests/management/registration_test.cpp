// SPDX-License-Identifier: MIT
// Registrations, withdrawals and opening by serial number.
#include "containers/list.h"
#include "device/usb_device_information.h"
#include "support/lifecycle_fixture.h"
#include "management/lifecycle.h"
#include "management/registry.h"
#include "management/setup.h"

namespace {

// Each test adds simulated devices, sets up device handling with or without a registration, and
// then checks the registration list, the device states, the control log and the counts of open and
// close calls. A registration ties a vendor and product pair to a table of methods, and matching
// applies that table to the devices of the pair. Devices are added before set-up, and Settle comes
// before checks that depend on matching done in the background.
class RegistrationTest : public LifecycleTest {};

TEST_F(RegistrationTest, SamePairTwiceGives15AndKeepsTheFirst) {
  const int id = simdevices::Add("P1");
  SetUpAndRegister();
  // Taken after set-up, so that the later comparison sees just the port cycles the second
  // registration might cause.
  const uint32_t cycles = Count(ControlLog(id), IoctlCyclePort);
  DeviceMethods other{};
  EXPECT_EQ(USBDeviceIO_RegisterVIDPID(kVid, kPid, &other), ResultAlreadyListed);
  EXPECT_EQ(List_CountGet(RegistrationList.load()), 1u);
  DeviceMethods methods{};
  ASSERT_TRUE(Registry_FindRegistration(kVid, kPid, &methods));
  // The second table is all null, so a non-null Open shows that the refused call did not overwrite
  // the stored methods.
  EXPECT_NE(methods.Open, nullptr);
  // Without this wait, a port cycle still under way could be missed by the count below.
  Settle();
  EXPECT_EQ(Count(ControlLog(id), IoctlCyclePort), cycles);
  EXPECT_EQ(StateOf(id), DeviceState::Ready);
}

TEST_F(RegistrationTest, RegistrationBeforeSetUpSetsItUp) {
  EXPECT_FALSE(DeviceHandlingInitialised.load());
  const DeviceMethods table = CountingMethods::Table();
  EXPECT_EQ(USBDeviceIO_RegisterVIDPID(kVid, kPid, &table), ResultOk);
  EXPECT_TRUE(DeviceHandlingInitialised.load());
  EXPECT_EQ(List_CountGet(RegistrationList.load()), 1u);
}

TEST_F(RegistrationTest, WithdrawalUnmatchesOnlyThatPair) {
  const int mine = simdevices::Add("M1");
  const int other = simdevices::Add("O1", simdevices::kSecondVid, simdevices::kSecondPid);
  SetUpAndRegister();
  const DeviceMethods table = CountingMethods::Table();
  // A second registration lets the other device reach Ready, so its state after the withdrawal
  // shows that the pair was compared.
  ASSERT_EQ(USBDeviceIO_RegisterVIDPID(0x25E9, 0x03E8, &table), ResultOk);
  Settle();
  ASSERT_EQ(StateOf(other), DeviceState::Ready);
  ASSERT_EQ(USBDeviceIO_ChangeDeviceState(RecordOf(mine), DeviceState::Opening), ResultOk);

  // No Settle follows: the close and the change to Unmatched are complete when the call returns.
  EXPECT_EQ(USBDeviceIO_UnRegisterVIDPID(kVid, kPid), ResultOk);
  EXPECT_EQ(StateOf(mine), DeviceState::Unmatched);
  EXPECT_FALSE(IsReady(RecordOf(mine)));
  EXPECT_EQ(CountingMethods::closes.load(), 1);  // it was open: closed first
  EXPECT_EQ(StateOf(other), DeviceState::Ready);
  EXPECT_TRUE(IsReady(RecordOf(other)));
}

TEST_F(RegistrationTest, WithdrawalOfAnUnknownPairChangesNothing) {
  const int id = simdevices::Add("W1");
  SetUpAndRegister();
  // Withdrawing a pair that is not listed counts as success, unlike registering a listed pair
  // again.
  EXPECT_EQ(USBDeviceIO_UnRegisterVIDPID(0x1111, 0x2222), ResultOk);
  EXPECT_EQ(List_CountGet(RegistrationList.load()), 1u);
  EXPECT_EQ(StateOf(id), DeviceState::Ready);
}

TEST_F(RegistrationTest, WithdrawalBeforeSetUpGives13) {
  EXPECT_EQ(USBDeviceIO_UnRegisterVIDPID(kVid, kPid), ResultNotSetUp);
}

TEST_F(RegistrationTest, MatchingWithNoRegistrationUnmatchesEveryDevice) {
  const int id = simdevices::Add("E1");
  ASSERT_EQ(USBDeviceIO_InitDeviceHandling(), ResultOk);
  Settle();
  EXPECT_EQ(StateOf(id), DeviceState::Unmatched);
  EXPECT_EQ(ReadyCount(), 0u);
}

TEST_F(RegistrationTest, MatchingAReenumeratingDeviceOnlySetsItsMethods) {
  const int id = simdevices::Add("X1");
  ASSERT_EQ(USBDeviceIO_InitDeviceHandling(), ResultOk);
  Settle();
  USBDeviceInformation* record = RecordOf(id);
  // The state is written directly, so the registration meets a device in the middle of
  // re-enumeration without a real port cycle.
  USBDeviceInformation_DeviceStateSet(record, DeviceState::Reenumerating);
  const DeviceMethods table = CountingMethods::Table();
  ASSERT_EQ(USBDeviceIO_RegisterVIDPID(kVid, kPid, &table), ResultOk);
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Reenumerating);
  DeviceMethods methods{};
  // The new methods are already in the record when the registration returns, while the state stays
  // as it was set.
  USBDeviceInformation_DeviceMethodsCopy(record, &methods);
  EXPECT_EQ(methods.Open, table.Open);
  EXPECT_EQ(Count(ControlLog(id), IoctlCyclePort), 0u);
}

TEST_F(RegistrationTest, OpenBySerialNumberIsExactAndKeepsAnOpenDevice) {
  const int id = simdevices::Add("Serial7");
  SetUpAndRegister();
  EXPECT_EQ(USBDeviceIO_OpenBySerialNumber("serial7"), nullptr);
  EXPECT_EQ(USBDeviceIO_OpenBySerialNumber(nullptr), nullptr);
  USBDeviceInformation* opened = USBDeviceIO_OpenBySerialNumber("Serial7");
  ASSERT_EQ(opened, RecordOf(id));
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(opened), DeviceState::Open);
  // The same record comes back and opens stays at 1, so the second call did not run Open again.
  EXPECT_EQ(USBDeviceIO_OpenBySerialNumber("Serial7"), opened);
  EXPECT_EQ(CountingMethods::opens.load(), 1);
}

TEST_F(RegistrationTest, OpenBySerialNumberTriesTheNextDeviceOnlyAfterAFailure) {
  const int first = simdevices::Add("TWIN");
  const int second = simdevices::Add("TWIN");
  SetUpAndRegister();
  // Both devices match the serial number; the one added first is opened and the walk stops there,
  // leaving the second Ready.
  EXPECT_EQ(USBDeviceIO_OpenBySerialNumber("TWIN"), RecordOf(first));
  EXPECT_EQ(StateOf(second), DeviceState::Ready);

  // Opening a device that is not ready fails, tears it down, and the walk goes on.
  USBDeviceInformation_DeviceStateSet(RecordOf(first), DeviceState::Closed);
  EXPECT_EQ(USBDeviceIO_OpenBySerialNumber("TWIN"), RecordOf(second));
  // Failed rather than the Closed set above shows that the walk did try the first device before it
  // moved on.
  EXPECT_EQ(StateOf(first), DeviceState::Failed);
  EXPECT_EQ(StateOf(second), DeviceState::Open);
}

}  // namespace
