// SPDX-License-Identifier: MIT
// The device lifecycle: every device record carries a state number, and
// USBDeviceIO_ChangeDeviceState is the single place where a device moves. A caller names the
// state to enter; the machine stores it and at once does that state's work, which usually ends
// by entering a further state through a nested call. Matching of devices against the VID/PID
// registrations lives here too, since it and the machine call each other.
#pragma once
#include <cstdint>
#include "device/usb_device_information.h"
#include "runtime/results.h"

struct List;

namespace DeviceState {
enum : int32_t {
  Found = 0,           // a fresh record, or one taken back to that: its arrival comes next
  Inspecting = 1,      // open the handle, read descriptor and serial number, then re-enumerate or acquire
  Arrived = 2,         // enter the present-device list, then match
  Removed = 3,         // the device has gone: release, destroy pipe handlers, close the handle
  Unmatched = 4,       // no registration fits: leave the ready list, closing an open device
  Acquiring = 5,       // acquire from the driver, run Reset and Prepare, then become Ready
  Ready = 6,           // reopen the device handle, enter the ready list
  Opening = 7,         // run the Open method (only from Ready), then become Open
  Open = 8,            // the host owns the device
  Closing = 9,         // run the Close method, then become Closed
  Closed = 10,         // become Ready again
  Reenumerating = 11,  // the driver cycles the port; the device leaves and comes back
  Failed = 12,         // opening or closing failed: the same tear-down as Removed
  Matching = 13,       // look for a registration with the device's VID and PID
};
}  // namespace DeviceState

Result USBDeviceIO_ChangeDeviceState(USBDeviceInformation* record, int32_t newState);
// The work of three states, done under the record's lock as every step of the machine.
Result USBDeviceIO_AcquireDevice(USBDeviceInformation* record) REQUIRES(record->owner->lock);
Result USBDeviceIO_ReleaseDevice(USBDeviceInformation* record) REQUIRES(record->owner->lock);
Result USBDeviceIO_DisconnectDevice(int32_t previousState, USBDeviceInformation* record) REQUIRES(record->owner->lock);
Result USBDeviceIO_MatchAllDevices();
Result USBDeviceIO_DropUnregisteredDevices(List* readyList, List* registrationList);
Result USBDeviceIO_MatchDevice(USBDeviceInformation* record);
// The host's port cycle of an open device: the driver cycles the port, and then the device is
// closed (its Close method) and let go as an unplug lets it go, and waits in Reenumerating for its
// return, which acquires it and lists it again without a second cycle. ResultRefused for a device
// that is not open; a refused cycle (ResultDriverFailed) leaves the device open as it was.
Result USBDeviceIO_CyclePort(USBDeviceInformation* record);
// The host closes a device that is not open: true, once, when the host's open ended by the
// device's leaving (an unplug, a port cycle) and this is the close that open still awaited.
bool USBDeviceIO_EndOpenThatLeft(USBDeviceInformation* record) REQUIRES(record->owner->lock);

// How often a device whose arrival a refused request ended (a port cycle, the acquisition or
// its reset) is given its arrival again before it stays out until it is plugged in again.
constexpr uint32_t kArrivalRetries = 3;
// Runs the arrival again of every present device whose arrival a refused request ended, while
// it has retries left since it last arrived; each try is traced. Called by the host's listing.
void USBDeviceIO_RetryArrivals();
// A device arrived by itself (plugged in): its count of retries starts again.
void USBDeviceIO_ArrivalRetriesReset(USBDeviceInformation* record);
