// SPDX-License-Identifier: MIT
// The device state machine and the matching of devices against the registrations.
#include "management/lifecycle.h"

#include <atomic>
#include <string>

#include "containers/list.h"
#include "device/device_methods.h"
#include "device/usb_device_information.h"
#include "runtime/class_support.h"
#include "runtime/diagnostics_settings.h"
#include "seam/driver_ioctl.h"
#include "usbio/driver_control.h"
#include "usbio/io_handler.h"
#include "management/registry.h"

namespace {

constexpr int32_t kTraceEnumeration = 6;
// Set after a record's arrivalRetryDue is, so that a listing walks the present devices only
// when some arrival is due again (it lists far more often than an arrival is refused).
std::atomic<bool> anyArrivalRetryDue{false};
// Where the device descriptor names its serial-number string.
constexpr uint32_t kSerialStringIndexAt = 16;

Result EnterState(USBDeviceInformation* record, int32_t state) {
  return USBDeviceIO_ChangeDeviceState(record, state);
}

ObjectHeader* HeaderOf(USBDeviceInformation* record) { return USBDeviceInformation_HeaderGet(record); }

// The tear-down of a device that left: released, out of the ready list, its pipe handlers
// destroyed (which cancels and closes their pipes) and its device handle closed.
void TearDown(USBDeviceInformation* record) REQUIRES(record->owner->lock) {
  USBDeviceIO_ReleaseDevice(record);
  // A torn-down device is never listed, also one that was listed without being acquired.
  List_Remove(ReadyDeviceList.load(), HeaderOf(record));
  IOHandler_DestroyAll(USBDeviceInformation_WriterListGet(record));
  IOHandler_DestroyAll(USBDeviceInformation_ReaderListGet(record));
  USBDeviceInformation_UsbHandleSet(record, nullptr);
}

void TraceArrival(USBDeviceInformation* record, const char* what) {
  if (!Definitions_TraceWanted(kTraceEnumeration)) return;
  const char* path = USBDeviceInformation_PathGet(record);
  const std::string text = std::string(path != nullptr ? path : "") + ": " + what;
  Definitions_Trace(DEFINITIONS_HERE(), text.c_str(), kTraceEnumeration);
}

// A refused request (the port cycle, the acquisition or its reset) ended the device's arrival.
// Left where it was, the device would never be listed until it is plugged in again; instead it
// goes back to where a fresh arrival starts (torn down, in state Found) and its arrival runs
// again at the host's next listing, while it has retries left.
Result AbandonArrival(USBDeviceInformation* record, Result refused) REQUIRES(record->owner->lock) {
  TearDown(record);
  USBDeviceInformation_DeviceStateSet(record, DeviceState::Found);
  const bool retry = record->arrivalRetries.load() < kArrivalRetries;
  record->arrivalRetryDue.store(retry);
  if (retry) anyArrivalRetryDue.store(true);
  TraceArrival(record, retry ? "a refused request ended the arrival; it runs again at the next listing"
                             : "a refused request ended the arrival; no retry is left until the device is plugged in again");
  return refused;
}

// Opens the handle and reads what identifies the device: its descriptor, serial number and
// location (the location once per arrival here, where a listing would ask the platform for it
// at every node).
Result Inspect(USBDeviceInformation* record, int32_t previous) REQUIRES(record->owner->lock) {
  Result result = USBDeviceIO_OpenDevice(record);
  USBDeviceIO_ReadLocation(record);
  if (result == ResultOk) result = USBDeviceIO_GetDeviceDescriptor(record);
  uint8_t descriptor[18] = {};
  USBDeviceInformation_DeviceDescriptorCopy(record, descriptor);
  char* serial = USBDeviceIO_GetStringDescriptor(record, descriptor[kSerialStringIndexAt]);
  USBDeviceInformation_SerialnumberSet(record, serial);
  Definitions_FreeText(serial);
  if (result != ResultOk) return EnterState(record, DeviceState::Removed);
  if (previous == DeviceState::Reenumerating) return EnterState(record, DeviceState::Acquiring);
  return EnterState(record, DeviceState::Reenumerating);
}

Result Arrive(USBDeviceInformation* record) REQUIRES(record->owner->lock) {
  Result result = Registry_AddPresent(HeaderOf(record));
  if (result != ResultOk && result != ResultAlreadyListed) return result;
  return EnterState(record, DeviceState::Matching);
}

Result Unmatch(USBDeviceInformation* record, int32_t previous) REQUIRES(record->owner->lock) {
  List* ready = ReadyDeviceList.load();
  if (Registry_Holds(ready, HeaderOf(record))) {
    if (previous == DeviceState::Opening || previous == DeviceState::Open) {
      USBDeviceInformation_OpenSessionNext(record);
      DeviceMethods methods{};
      USBDeviceInformation_DeviceMethodsCopy(record, &methods);
      if (methods.Close != nullptr) methods.Close(record);
    }
    List_Remove(ready, HeaderOf(record));
  }
  return ResultOk;
}

Result BecomeReady(USBDeviceInformation* record) REQUIRES(record->owner->lock) {
  if (USBDeviceIO_OpenDevice(record) != ResultOk) return EnterState(record, DeviceState::Removed);
  return List_Add(ReadyDeviceList.load(), HeaderOf(record));
}

Result Open(USBDeviceInformation* record, int32_t previous) REQUIRES(record->owner->lock) {
  if (previous != DeviceState::Ready) return ResultRefused;
  DeviceMethods methods{};
  USBDeviceInformation_DeviceMethodsCopy(record, &methods);
  if (methods.Open != nullptr && methods.Open(record) == ResultOk) return EnterState(record, DeviceState::Open);
  return EnterState(record, DeviceState::Failed);
}

Result Close(USBDeviceInformation* record, int32_t previous) REQUIRES(record->owner->lock) {
  USBDeviceInformation_OpenSessionNext(record);  // before the handlers go: calls under way see it
  DeviceMethods methods{};
  USBDeviceInformation_DeviceMethodsCopy(record, &methods);
  if (methods.Close == nullptr || methods.Close(record) != ResultOk) return EnterState(record, DeviceState::Failed);
  // Only a device that the driver still holds for us goes back to the host. One that was
  // removed, failed or is re-enumerating keeps the state it had, so that its next arrival or
  // removal is handled as usual instead of finding a listed device that was never acquired.
  if (USBDeviceInformation_IsDeviceAcquiredGet(record) == 0) {
    USBDeviceInformation_DeviceStateSet(record, previous);
    return ResultOk;
  }
  return EnterState(record, DeviceState::Closed);
}

Result Reenumerate(USBDeviceInformation* record) REQUIRES(record->owner->lock) {
  uint32_t returned = 0;
  const Result result = USBDeviceIO_IOCTL(USBDeviceInformation_UsbHandleGet(record), IoctlCyclePort, nullptr, 0,
                                          nullptr, 0, &returned);
  return result == ResultOk ? ResultOk : AbandonArrival(record, result);
}

Result DoStateWork(USBDeviceInformation* record, int32_t previous, int32_t state) REQUIRES(record->owner->lock) {
  switch (state) {
    case DeviceState::Inspecting: return Inspect(record, previous);
    case DeviceState::Arrived: return Arrive(record);
    case DeviceState::Removed:
    case DeviceState::Failed: return USBDeviceIO_DisconnectDevice(previous, record);
    case DeviceState::Unmatched: return Unmatch(record, previous);
    case DeviceState::Acquiring: return USBDeviceIO_AcquireDevice(record);
    case DeviceState::Ready: return BecomeReady(record);
    case DeviceState::Opening: return Open(record, previous);
    case DeviceState::Open:
      USBDeviceInformation_OpenSessionNext(record);
      record->leftWhileOpen = false;
      return ResultOk;
    case DeviceState::Closing: return Close(record, previous);
    case DeviceState::Closed: return EnterState(record, DeviceState::Ready);
    case DeviceState::Reenumerating: return Reenumerate(record);
    case DeviceState::Matching: return USBDeviceIO_MatchDevice(record);
    default: return ResultNotSetUp;
  }
}

}  // namespace

Result USBDeviceIO_ChangeDeviceState(USBDeviceInformation* record, int32_t newState) {
  if (record == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  const int32_t previous = USBDeviceInformation_DeviceStateGet(record);
  USBDeviceInformation_DeviceStateSet(record, newState);
  return DoStateWork(record, previous, newState);
}

Result USBDeviceIO_AcquireDevice(USBDeviceInformation* record) {
  if (record == nullptr) return ResultMissing;
  DeviceMethods methods{};
  USBDeviceInformation_DeviceMethodsCopy(record, &methods);
  uint32_t returned = 0;
  Result result = USBDeviceIO_IOCTL(USBDeviceInformation_UsbHandleGet(record), IoctlAcquire, nullptr, 0, nullptr,
                                    0, &returned);
  USBDeviceInformation_IsDeviceAccuiredSet(record, result == ResultOk ? 1 : 0);
  // A registration without a Reset method can never bring its devices up: they stay here.
  if (result == ResultOk && methods.Reset == nullptr) return ResultMissing;
  if (result == ResultOk) result = methods.Reset(record);
  if (result == ResultOk && methods.Prepare != nullptr) result = methods.Prepare(record);
  if (result != ResultOk) return AbandonArrival(record, result);
  return EnterState(record, DeviceState::Ready);
}

Result USBDeviceIO_ReleaseDevice(USBDeviceInformation* record) {
  if (record == nullptr) return ResultMissing;
  if (USBDeviceInformation_IsDeviceAcquiredGet(record) == 0) return ResultOk;
  SysHandle handle = USBDeviceInformation_UsbHandleGet(record);
  if (handle != nullptr) {
    uint32_t returned = 0;
    USBDeviceIO_IOCTL(handle, IoctlRelease, nullptr, 0, nullptr, 0, &returned);
  }
  const Result result = USBDeviceInformation_IsDeviceAccuiredSet(record, 0);
  List_Remove(ReadyDeviceList.load(), HeaderOf(record));
  return result;
}

Result USBDeviceIO_CyclePort(USBDeviceInformation* record) {
  if (record == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  if (USBDeviceInformation_DeviceStateGet(record) != DeviceState::Open) return ResultRefused;
  uint32_t returned = 0;
  const Result cycled = USBDeviceIO_IOCTL(USBDeviceInformation_UsbHandleGet(record), IoctlCyclePort, nullptr, 0,
                                          nullptr, 0, &returned);
  if (cycled != ResultOk) return cycled;
  DeviceMethods methods{};
  USBDeviceInformation_DeviceMethodsCopy(record, &methods);
  if (methods.Close != nullptr) methods.Close(record);
  // The device is leaving: its acquisition ends with it, and its removal, now expected, only
  // closes the handle (hotplug.cpp).
  USBDeviceInformation_IsDeviceAccuiredSet(record, 0);
  List_Remove(ReadyDeviceList.load(), HeaderOf(record));
  USBDeviceInformation_DeviceStateSet(record, DeviceState::Reenumerating);
  record->leftWhileOpen = true;
  return ResultOk;
}

bool USBDeviceIO_EndOpenThatLeft(USBDeviceInformation* record) {
  const bool left = record->leftWhileOpen;
  record->leftWhileOpen = false;
  return left;
}

Result USBDeviceIO_DisconnectDevice(int32_t previousState, USBDeviceInformation* record) {
  if (record == nullptr || previousState == DeviceState::Reenumerating) return ResultMissing;
  if (previousState == DeviceState::Removed) return ResultOk;
  if (previousState == DeviceState::Open) record->leftWhileOpen = true;
  TearDown(record);
  return ResultOk;
}

Result USBDeviceIO_MatchAllDevices() {
  if (!DeviceHandlingInitialised.load()) return ResultNotSetUp;
  const Result dropped = USBDeviceIO_DropUnregisteredDevices(ReadyDeviceList.load(), RegistrationList.load());
  if (dropped != ResultOk) return dropped;
  for (USBDeviceInformation* record : Registry_Snapshot(PresentDeviceList.load())) {
    const Result result = USBDeviceIO_MatchDevice(record);
    if (result != ResultOk) return result;
  }
  return ResultOk;
}

Result USBDeviceIO_DropUnregisteredDevices(List* readyList, List* registrationList) {
  if (readyList == nullptr || registrationList == nullptr) return ResultMissing;
  for (USBDeviceInformation* record : Registry_Snapshot(readyList)) {
    if (record != nullptr && !Registry_FindRegistration(USBDeviceInformation_VidGet(record), USBDeviceInformation_PidGet(record),
                                   nullptr)) {
      EnterState(record, DeviceState::Unmatched);
    }
  }
  return ResultOk;
}

Result USBDeviceIO_MatchDevice(USBDeviceInformation* record) {
  if (record == nullptr) return ResultMissing;
  ACCESS_GUARD(record);
  ObjectHeader* header = HeaderOf(record);
  const bool ready = List_FindElement(ReadyDeviceList.load(), header) >= 0;
  const bool present = List_FindElement(PresentDeviceList.load(), header) >= 0;
  DeviceMethods methods{};
  if (!Registry_FindRegistration(USBDeviceInformation_VidGet(record), USBDeviceInformation_PidGet(record),
                                 &methods)) {
    return EnterState(record, DeviceState::Unmatched);
  }
  if (present && !ready) {
    USBDeviceInformation_DeviceMethodsSet(record, &methods);
    if (USBDeviceInformation_DeviceStateGet(record) != DeviceState::Reenumerating) {
      EnterState(record, DeviceState::Inspecting);
    }
  } else if (ready && !present) {
    Registry_AddPresent(header);
  } else if (ready && present) {
    // Already handed to the host: only the methods change; the device stays where it is.
    USBDeviceInformation_DeviceMethodsSet(record, &methods);
  }
  return ResultOk;
}

void USBDeviceIO_RetryArrivals() {
  // Cleared before the walk: a retry that falls due during it sets it again for the next one.
  if (!anyArrivalRetryDue.exchange(false)) return;
  for (USBDeviceInformation* record : Registry_Snapshot(PresentDeviceList.load())) {
    if (record == nullptr || !record->arrivalRetryDue.load()) continue;
    ACCESS_GUARD(record);
    // Looked at again under the lock: the detection thread may have handled the device meanwhile.
    if (!record->arrivalRetryDue.load() || USBDeviceInformation_DeviceStateGet(record) != DeviceState::Found) continue;
    record->arrivalRetryDue.store(false);
    const uint32_t retry = record->arrivalRetries.load() + 1;
    record->arrivalRetries.store(retry);
    TraceArrival(record, ("arrival retry " + std::to_string(retry) + " of " + std::to_string(kArrivalRetries)).c_str());
    EnterState(record, DeviceState::Arrived);
  }
}

void USBDeviceIO_ArrivalRetriesReset(USBDeviceInformation* record) {
  if (record == nullptr) return;
  ACCESS_GUARD(record);
  record->arrivalRetries.store(0);
  record->arrivalRetryDue.store(false);
}
