// SPDX-License-Identifier: MIT
// One emulated device behind the kernel's usbfs interface: the device model (model/) answering
// the usbfs requests that libusb makes on the device node, with the URBs in flight.
//
// The node's file is a FIFO that the emulation keeps full while no URB can be reaped, so that
// libusb's poll for POLLOUT sleeps until one can (a regular file would always poll ready and
// keep libusb's event loop spinning). The bus (usbfs_bus.h) owns the devices and guards them
// with its one lock; nothing here blocks.
#pragma once
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <cstdint>
#include <deque>
#include <string>

#include "sim/model/device_model.h"

namespace mirelsim {


class UsbfsDevice {
 public:
  UsbfsDevice(int id, uint16_t vid, uint16_t pid, const char* serial);
  ~UsbfsDevice();

  const int id;
  DeviceModel model;
  std::string name;     // in sysfs: "1-N", bus 1, port N
  std::string devNode;  // /dev/bus/usb/001/NNN
  std::string sysPath;  // the testbed's path of the device, once added
  bool plugged = false;
  bool claimed = false;
  bool resetPending = false;  // a port reset happened and the interface was not claimed since
  FaultCounter reenumerations;  // the next port resets re-enumerate the device (a test's fault)
  bool reenumerating = false;   // the last port reset re-enumerated it: the bus unplugs and plugs it
  uint32_t openFiles = 0;

  // Makes the node's file in the testbed a FIFO (after umockdev made it) and keeps it full.
  bool MakeNodeFifo(const std::string& rootDir);
  // Answers one usbfs request; the ioctl's result, or -1 with *error set to the errno. The
  // argument is umockdev's view of the caller's value (for most requests the address of a
  // record): the caller's memory is read and written through it, also from another process.
  long Ioctl(unsigned long request, UMockdevIoctlData* argument, int* error);
  // Completes the IN URBs that the device answers by now; *wakeAt: when to look again.
  void Advance(Clock::time_point now, Clock::time_point* wakeAt);
  // The device leaves: URBs in flight complete with -ESHUTDOWN, later requests fail with ENODEV.
  void Unplug();
  // The device arrives (again): a bus reset, configured by the kernel, nothing claimed.
  void Plug();
  // Whether the last request only carried data (a bulk URB submitted, reaped or discarded), which
  // the library keeps doing while a device is open, as opposed to a request that shows it still at
  // work on an event (control transfers among them).
  bool carriedData() const { return carriedData_; }
  // URBs waiting on the endpoint (submitted, not yet completed).
  uint32_t Pending(uint8_t endpoint) const;

 private:
  struct Urb {
    UMockdevIoctlData* record;  // the caller's usbdevfs_urb (a reference of ours)
    UMockdevIoctlData* buffer;  // its buffer, null when it has none
    uint8_t endpoint;
    Clock::time_point start;
    bool done = false;
    int status = 0;
    int actual = 0;
    uint32_t taken = 0;  // OUT bytes the device has taken so far (a paced line takes them by packets)
    uint32_t waitingIn = 0;  // the size of an IN URB waiting on the device (InTransferWaits), else 0
  };

  long Submit(UMockdevIoctlData* argument, int* error);
  long Reap(UMockdevIoctlData* argument, int* error);
  long Discard(UMockdevIoctlData* argument, int* error);
  long ControlRequest(UMockdevIoctlData* argument, int* error);
  // A control transfer of the URB's setup packet and data; its status.
  int ControlUrb(Urb& urb);
  void Complete(Urb& urb, int status, int actual);
  static void Release(Urb& urb);
  void UpdateReadiness();

  std::deque<Urb> urbs_;  // in submission order
  int fifo_ = -1;
  bool nodeReady_ = false;  // the FIFO is drained: the node polls writable
  bool carriedData_ = false;
};

}  // namespace mirelsim
