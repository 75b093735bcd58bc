// SPDX-License-Identifier: MIT
// The device lifecycle driven by enumeration, notifications and the host's steps.
#include <filesystem>
#include <fstream>
#include <thread>

#include "containers/buffer.h"
#include "containers/list.h"
#include "device/usb_device_information.h"
#include "support/lifecycle_fixture.h"
#include "runtime/diagnostics_settings.h"
#include "management/hotplug.h"
#include "management/lifecycle.h"
#include "management/registry.h"
#include "management/setup.h"

namespace {

// The device is added before set-up, so it is found by enumeration and not by an arrival
// notification. One pass must take it through inspection, port cycle, acquisition and reset to
// Ready.
TEST_F(LifecycleTest, DevicePresentAtSetUpCyclesOnceAndBecomesReady) {
  const int id = simdevices::Add("MIREL001");
  SetUpAndRegister();

  USBDeviceInformation* record = RecordOf(id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Ready);
  EXPECT_TRUE(IsReady(record));
  EXPECT_TRUE(USBDeviceInformation_SerialnumberEquals(record, "MIREL001"));
  EXPECT_EQ(USBDeviceInformation_IsDeviceAcquiredGet(record), 1u);
  // Asks the simulated bus as well as the record, so that a flag set without a real acquisition
  // would show.
  EXPECT_EQ(MirelSim_IsAcquired(id), 1);
  EXPECT_NE(USBDeviceInformation_UsbHandleGet(record), nullptr);

  // Inspected before and after one port cycle, acquired once, then reset with three requests.
  const std::vector<uint32_t> codes = ControlLog(id);
  EXPECT_EQ(Count(codes, IoctlCyclePort), 1u);
  EXPECT_EQ(Count(codes, IoctlAcquire), 1u);
  EXPECT_EQ(Count(codes, IoctlGetDescriptor), 4u);  // device and serial-number string, twice
  const std::vector<MirelSimVendorRequest> requests = VendorRequests(id);
  // Must stop the test on a wrong count, because the loop below indexes three entries.
  ASSERT_EQ(requests.size(), 3u);
  for (uint16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(requests[i].request, 0);
    EXPECT_EQ(requests[i].value, i);
  }
}

// Records are made for every device found, but only those whose ids are registered go further.
// Three devices give three present records and two ready ones; the third stops at Unmatched
// without having its port cycled.
TEST_F(LifecycleTest, EnumerationMakesOneRecordPerDevice) {
  const int first = simdevices::Add("A1");
  const int second = simdevices::Add("B2");
  const int other = simdevices::Add("C3", simdevices::kUnservedVid, simdevices::kUnservedPid);
  SetUpAndRegister();

  EXPECT_EQ(List_CountGet(PresentDeviceList.load()), 3u);
  EXPECT_EQ(ReadyCount(), 2u);
  EXPECT_EQ(StateOf(first), DeviceState::Ready);
  EXPECT_EQ(StateOf(second), DeviceState::Ready);
  EXPECT_EQ(StateOf(other), DeviceState::Unmatched);
  EXPECT_EQ(Count(ControlLog(other), IoctlCyclePort), 0u);
}

// Set-up runs on an empty bus here, so the device can only come in through a notification; Settle
// waits until it has been handled.
TEST_F(LifecycleTest, DeviceArrivingLaterBecomesReady) {
  SetUpAndRegister();
  const int id = simdevices::Add("LATE");
  Settle();
  EXPECT_EQ(StateOf(id), DeviceState::Ready);
  EXPECT_EQ(ReadyCount(), 1u);
}

// A port cycle makes a device leave the bus for a moment, so a removal in this state is not a real
// unplug. The handle is closed, but state and acquisition stay, ready for the device to come back.
TEST_F(LifecycleTest, RemovalWhileReenumeratingOnlyClosesTheHandle) {
  const int id = simdevices::Add("R1");
  SetUpAndRegister();
  USBDeviceInformation* record = RecordOf(id);
  ASSERT_NE(record, nullptr);
  // The setter only stores the number. Unlike USBDeviceIO_ChangeDeviceState it runs no step, which
  // lets a test place a record in a passing state.
  USBDeviceInformation_DeviceStateSet(record, DeviceState::Reenumerating);

  USBDeviceIO_DeviceRemoved(PathOf(id).c_str());
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Reenumerating);
  EXPECT_EQ(USBDeviceInformation_UsbHandleGet(record), nullptr);
  EXPECT_EQ(USBDeviceInformation_IsDeviceAcquiredGet(record), 1u);  // no tear-down
}

// The record outlives the unplug: it stays in the present list as Removed and is taken up again
// when the same device returns. Pointers to it therefore remain valid across a replug.
TEST_F(LifecycleTest, UnplugTearsDownAndReplugReusesTheRecord) {
  const int id = simdevices::Add("U1");
  SetUpAndRegister();
  USBDeviceInformation* record = RecordOf(id);
  ASSERT_NE(record, nullptr);

  ASSERT_EQ(MirelSim_Unplug(id), 0);
  Settle();
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Removed);
  EXPECT_FALSE(IsReady(record));
  EXPECT_EQ(USBDeviceInformation_UsbHandleGet(record), nullptr);
  EXPECT_EQ(USBDeviceInformation_IsDeviceAcquiredGet(record), 0u);

  // A second removal finds the device torn down already.
  USBDeviceIO_DeviceRemoved(PathOf(id).c_str());
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Removed);

  ASSERT_EQ(MirelSim_Plug(id), 0);
  Settle();
  // Compares pointers, so a new record with equal contents would fail here.
  EXPECT_EQ(RecordOf(id), record);
  EXPECT_EQ(List_CountGet(PresentDeviceList.load()), 1u);
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Ready);
  EXPECT_TRUE(IsReady(record));
}

TEST_F(LifecycleTest, UnplugOfAnOpenDeviceDestroysItsPipeHandlers) {
  const int id = simdevices::Add("O1");
  SetUpAndRegister();
  USBDeviceInformation* record = RecordOf(id);
  // Opening is a passing state: entering it runs the registered Open method and, on success, moves
  // on to Open before the call returns.
  ASSERT_EQ(USBDeviceIO_ChangeDeviceState(record, DeviceState::Opening), ResultOk);
  ASSERT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Open);
  // Stand-ins for the handlers that the Open method binds.
  List_Add(USBDeviceInformation_ReaderListGet(record), Buffer_Create());
  List_Add(USBDeviceInformation_WriterListGet(record), Buffer_Create());

  // Tear-down must empty both handler lists and close every handle, even though the host never
  // asked for the device to be closed.
  ASSERT_EQ(MirelSim_Unplug(id), 0);
  Settle();
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Removed);
  EXPECT_EQ(List_CountGet(USBDeviceInformation_ReaderListGet(record)), 0u);
  EXPECT_EQ(List_CountGet(USBDeviceInformation_WriterListGet(record)), 0u);
  EXPECT_EQ(USBDeviceInformation_UsbHandleGet(record), nullptr);
  EXPECT_EQ(MirelSim_OpenHandles(id), 0u);
}

// A second arrival for a device already at Ready answers ResultMissing. The count of port cycles
// stays at 1, which shows that the lifecycle was not started again.
TEST_F(LifecycleTest, RepeatedArrivalOfAReadyDeviceChangesNothing) {
  const int id = simdevices::Add("D1");
  SetUpAndRegister();
  EXPECT_EQ(USBDeviceIO_DeviceArrived(PathOf(id).c_str(), &MirelInterfaceClass), ResultMissing);
  EXPECT_EQ(StateOf(id), DeviceState::Ready);
  EXPECT_EQ(Count(ControlLog(id), IoctlCyclePort), 1u);
}

TEST_F(LifecycleTest, ArrivalWithAPathInOtherCaseFindsTheRecord) {
  const int id = simdevices::Add("CASE");
  SetUpAndRegister();
  std::string upper = PathOf(id);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // If paths were compared by exact case, this call would add a second record for the same device.
  EXPECT_EQ(USBDeviceIO_DeviceArrived(upper.c_str(), &MirelInterfaceClass), ResultMissing);
  EXPECT_EQ(List_CountGet(PresentDeviceList.load()), 1u);
}

// One row of the transition table: the state stored beforehand, the state asked for, and then what
// must follow. That is the returned result, the final state, the calls made to the Open and Close
// methods, and whether the record is still in the ready list.
struct StateCase {
  const char* name;
  int32_t from;
  int32_t enter;
  Result result;
  int32_t state;
  int opens;
  int closes;
  bool listed;
};

// GoogleTest finds this by argument lookup and prints the row's name in messages instead of its
// raw bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class StateTableTest : public LifecycleTest, public ::testing::WithParamInterface<StateCase> {};

// Each row starts from a device that has really become Ready, after which its state number is
// overwritten. The record is therefore in the ready list at the start of every row, whatever from
// says, and listed tells whether the step took it out.
TEST_P(StateTableTest, EntersAsTabled) {
  const StateCase& c = GetParam();
  const int id = simdevices::Add("S1");
  SetUpAndRegister();
  USBDeviceInformation* record = RecordOf(id);
  ASSERT_NE(record, nullptr);
  USBDeviceInformation_DeviceStateSet(record, c.from);

  EXPECT_EQ(USBDeviceIO_ChangeDeviceState(record, c.enter), c.result);
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), c.state);
  EXPECT_EQ(CountingMethods::opens.load(), c.opens);
  EXPECT_EQ(CountingMethods::closes.load(), c.closes);
  EXPECT_EQ(IsReady(record), c.listed);
}

// Result and final state are separate. OpeningFromClosed is refused yet leaves the record in
// Opening, while ClosingAReadyDevice calls Close once, falls back to Ready and reports
// ResultAlreadyListed because the record never left the list. Unmatched calls Close from Open but
// not from Ready. RemovedAfterRemoved stays listed, since a device already marked Removed is not
// torn down again. The lambda turns the row name into part of the test name, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Transitions, StateTableTest,
    ::testing::Values(
        // Found and a number past the last step name no step: stored, and nothing else happens.
        StateCase{"EnteringFound", DeviceState::Ready, DeviceState::Found, ResultNotSetUp, DeviceState::Found, 0, 0,
                  true},
        StateCase{"EnteringNoStep", DeviceState::Ready, DeviceState::Matching + 1, ResultNotSetUp,
                  DeviceState::Matching + 1, 0, 0, true},
        StateCase{"OpeningFromReady", DeviceState::Ready, DeviceState::Opening, ResultOk, DeviceState::Open, 1, 0, true},
        StateCase{"OpeningFromClosed", DeviceState::Closed, DeviceState::Opening, ResultRefused, DeviceState::Opening, 0,
                  0, true},
        StateCase{"ClosingAReadyDevice", DeviceState::Ready, DeviceState::Closing, ResultAlreadyListed,
                  DeviceState::Ready, 0, 1, true},
        StateCase{"UnmatchedFromReady", DeviceState::Ready, DeviceState::Unmatched, ResultOk, DeviceState::Unmatched, 0,
                  0, false},
        StateCase{"UnmatchedFromOpen", DeviceState::Open, DeviceState::Unmatched, ResultOk, DeviceState::Unmatched, 0, 1,
                  false},
        StateCase{"RemovedAfterRemoved", DeviceState::Removed, DeviceState::Removed, ResultOk, DeviceState::Removed, 0, 0,
                  true},
        StateCase{"RemovedWhileReenumerating", DeviceState::Reenumerating, DeviceState::Removed, ResultMissing,
                  DeviceState::Removed, 0, 0, true}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

// Leaving the ready list is all that happens here: the device stays acquired with its handle open,
// unlike the tear-down that a removal or a failed open brings.
TEST_F(LifecycleTest, UnmatchedFromReadyKeepsTheAcquisitionAndHandle) {
  const int id = simdevices::Add("K1");
  SetUpAndRegister();
  USBDeviceInformation* record = RecordOf(id);
  ASSERT_EQ(USBDeviceIO_ChangeDeviceState(record, DeviceState::Unmatched), ResultOk);
  EXPECT_EQ(USBDeviceInformation_IsDeviceAcquiredGet(record), 1u);
  EXPECT_NE(USBDeviceInformation_UsbHandleGet(record), nullptr);
}

TEST_F(LifecycleTest, FailingOpenTearsTheDeviceDown) {
  const int id = simdevices::Add("F1");
  SetUpAndRegister();
  // Set after set-up, just before the one step that calls Open.
  CountingMethods::openResult = ResultDriverFailed;
  USBDeviceInformation* record = RecordOf(id);
  // The call itself reports ResultOk although Open failed; the failure shows in the state Failed,
  // so a caller has to look at the state as well.
  EXPECT_EQ(USBDeviceIO_ChangeDeviceState(record, DeviceState::Opening), ResultOk);
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Failed);
  EXPECT_EQ(USBDeviceInformation_UsbHandleGet(record), nullptr);
  EXPECT_FALSE(IsReady(record));
  EXPECT_EQ(MirelSim_IsAcquired(id), 0);
}

// Without a Reset method the lifecycle stops after the acquisition: the device is held but never
// listed as ready. Running the acquire step by hand gives ResultMissing for the same lack.
TEST_F(LifecycleTest, RegistrationWithoutResetLeavesDevicesAcquiring) {
  const int id = simdevices::Add("N1");
  SetUpAndRegister(/*withReset=*/false);
  USBDeviceInformation* record = RecordOf(id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Acquiring);
  EXPECT_EQ(USBDeviceInformation_IsDeviceAcquiredGet(record), 1u);
  EXPECT_FALSE(IsReady(record));
  EXPECT_EQ(USBDeviceIO_AcquireDevice(record), ResultMissing);
}

// A refused acquisition takes the device back to where a fresh arrival starts: torn down, in
// state Found, its arrival due again; nothing of the device is used meanwhile.
TEST_F(LifecycleTest, RefusedAcquireTakesTheDeviceBackToAFreshArrival) {
  const int id = simdevices::Add("Q1");
  // Armed before set-up so that the very first acquisition meets it; -1 makes every such request
  // fail, where a positive number fails that many.
  MirelSim_FailIoctl(id, IoctlAcquire, -1);
  SetUpAndRegister();
  USBDeviceInformation* record = RecordOf(id);
  EXPECT_EQ(USBDeviceInformation_DeviceStateGet(record), DeviceState::Found);
  EXPECT_EQ(USBDeviceInformation_IsDeviceAcquiredGet(record), 0u);
  EXPECT_EQ(USBDeviceInformation_UsbHandleGet(record), nullptr);
  EXPECT_EQ(MirelSim_OpenHandles(id), 0u);
  EXPECT_TRUE(record->arrivalRetryDue.load());
  EXPECT_FALSE(IsReady(record));
  // Reset comes after a successful acquisition, so it must not have been called.
  EXPECT_EQ(CountingMethods::resets.load(), 0);
}

// A device whose port cycle is always refused gets its arrival run again three times, each try
// traced; then it stays out until it is plugged in again, which starts its count again.
TEST_F(LifecycleTest, RefusedArrivalIsRetriedThreeTimesThenWaitsForThePlug) {
  // The thread id in the name keeps test processes running side by side from writing to one file.
  const std::filesystem::path trace =
      std::filesystem::temp_directory_path() / ("mirel_retry_trace_" + std::to_string(Sys_ThreadCurrentId()) + ".log");
  // Retries are counted from the lines of this file, so leftovers of an earlier run would spoil
  // the count.
  std::filesystem::remove(trace);
  Definitions_TraceFileNameSet(trace.string().c_str());
  Definitions_TraceLevelSet(6);
  Definitions_TraceEnabledSet(1);
  const int id = simdevices::Add("R1");
  MirelSim_FailIoctl(id, IoctlCyclePort, -1);
  SetUpAndRegister();
  // Asks two times more often than retries are allowed. With three retries that is five calls, and
  // the last two must do nothing: the port cycles number four, the first arrival and three
  // retries.
  for (uint32_t listing = 0; listing < kArrivalRetries + 2; ++listing) {
    USBDeviceIO_RetryArrivals();
    Settle();
  }
  EXPECT_EQ(Count(ControlLog(id), IoctlCyclePort), 1 + kArrivalRetries);
  EXPECT_EQ(StateOf(id), DeviceState::Found);
  EXPECT_FALSE(RecordOf(id)->arrivalRetryDue.load());
  std::ifstream file(trace);
  uint32_t retries = 0;
  // The comparison adds 1 for each line that contains the text and 0 for the others.
  for (std::string line; std::getline(file, line);) retries += line.find("arrival retry") != std::string::npos;
  EXPECT_EQ(retries, kArrivalRetries);
  Definitions_TraceEnabledSet(0);
  std::filesystem::remove(trace);

  // Replaces the lasting refusal with a single one. The replugged device meets it and falls back
  // to Found, so only a retry can bring it to Ready; had the count not started again, it would
  // stay at Found.
  MirelSim_FailIoctl(id, IoctlCyclePort, 1);
  ASSERT_EQ(MirelSim_Unplug(id), 0);
  ASSERT_EQ(MirelSim_Plug(id), 0);
  Settle();
  EXPECT_EQ(StateOf(id), DeviceState::Found) << "the plugged-in device met a refusal again";
  USBDeviceIO_RetryArrivals();
  Settle();
  EXPECT_EQ(StateOf(id), DeviceState::Ready) << "and had its retries again";
}

// Reading the configuration belongs to the inspection that precedes the port cycle. Its failure
// ends in Removed, not in a retry, and the count of zero cycles shows that the lifecycle went no
// further.
TEST_F(LifecycleTest, InspectionThatCannotOpenTheDeviceRemovesIt) {
  const int id = simdevices::Add("G1");
  MirelSim_FailIoctl(id, IoctlGetConfiguration, -1);
  SetUpAndRegister();
  EXPECT_EQ(StateOf(id), DeviceState::Removed);
  EXPECT_EQ(Count(ControlLog(id), IoctlCyclePort), 0u);
}

TEST_F(LifecycleTest, ClosedReadyDeviceIsNeverListedTwiceAfterTheReadyListWasEmptied) {
  const int id = simdevices::Add("T1");
  SetUpAndRegister();
  USBDeviceInformation* record = RecordOf(id);
  List* ready = ReadyDeviceList.load();
  // What clearing the registrations does: empty the ready list, then match everything again.
  Registry_EmptyList(ready);
  // Puts the record back by hand while its state is still Ready. Closing then ends in Ready and
  // tries to list it once more; the list must answer ResultAlreadyListed and keep one entry.
  ASSERT_EQ(List_Add(ready, USBDeviceInformation_HeaderGet(record)), ResultOk);
  EXPECT_EQ(USBDeviceIO_ChangeDeviceState(record, DeviceState::Closing), ResultAlreadyListed);
  EXPECT_EQ(ReadyCount(), 1u);
}

}  // namespace

namespace {

TEST_F(LifecycleTest, SecondNotificationRegistrationTogglesItOff) {
  SetUpAndRegister();
  // A device that arrives after set-up proves that the detection thread has registered.
  const int id = simdevices::Add("TOGGLE");
  Settle();
  // The toggle is only meaningful once the detection thread has registered. Before that, the first
  // call below would switch notifications on instead of off, and the two results would change
  // places.
  ASSERT_EQ(StateOf(id), DeviceState::Ready);
  EXPECT_EQ(USBDeviceIO_RegisterUSBDeviceNotification(), ResultMissing);
  // The second call registers again, so the test ends with notifications switched on as it found
  // them.
  EXPECT_EQ(USBDeviceIO_RegisterUSBDeviceNotification(), ResultOk);
}

// A refused subscription is reported; the next set-up starts a new detection thread, which
// delivers the arrival that came meanwhile.
TEST_F(LifecycleTest, FailedSubscriptionIsReportedAndMadeAgainByTheNextSetUp) {
  // One refusal only, so the second set-up further down can succeed.
  MirelSim_FailSubscribe(1);
  EXPECT_EQ(USBDeviceIO_InitDeviceHandling(), ResultNotSetUp);
  EXPECT_EQ(USBDeviceIO_DetectionGet(), Detection::Failed);
  const DeviceMethods table = CountingMethods::Table();
  // Registering ids works even though detection has failed, and the registration is still there
  // when the later set-up matches the device.
  ASSERT_EQ(USBDeviceIO_RegisterVIDPID(kVid, kPid, &table), ResultOk);
  const int id = simdevices::Add("UNSEEN");
  // With no detection thread the arrival stays pending, so the wait runs out after 200 ms and
  // gives -1.
  EXPECT_EQ(MirelSim_WaitSettled(200), -1) << "no thread delivers the arrival";
  EXPECT_EQ(RecordOf(id), nullptr);
  EXPECT_EQ(USBDeviceIO_InitDeviceHandling(), ResultOk);
  Settle();
  EXPECT_EQ(StateOf(id), DeviceState::Ready);
}

// The second call must neither enumerate nor match again: a repeat would show as a second port
// cycle or a second present record.
TEST_F(LifecycleTest, SecondSetUpReturnsAtOnce) {
  const int id = simdevices::Add("ONCE");
  SetUpAndRegister();
  EXPECT_EQ(USBDeviceIO_InitDeviceHandling(), ResultOk);
  Settle();
  EXPECT_EQ(Count(ControlLog(id), IoctlCyclePort), 1u);
  EXPECT_EQ(List_CountGet(PresentDeviceList.load()), 1u);
}

// Four threads race to be the first. Each must get ResultOk, and the single device must still have
// just one record, which fails if two of them both enumerate.
TEST_F(LifecycleTest, ConcurrentFirstSetUpsSetUpOnce) {
  const int id = simdevices::Add("RACE");
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { EXPECT_EQ(USBDeviceIO_InitDeviceHandling(), ResultOk); });
  for (std::thread& thread : threads) thread.join();
  Settle();
  EXPECT_EQ(List_CountGet(PresentDeviceList.load()), 1u);
  // No ids are registered in this test, so only the existence of the record is checked, not that
  // it is Ready.
  EXPECT_NE(RecordOf(id), nullptr);
}

}  // namespace
