// SPDX-License-Identifier: MIT
// The devices the driver port has open and the seam's handles on them.
//
// On usbfs a claimed interface belongs to one open file, while the core opens a device handle
// and then one handle per pipe, each on its own, and closes some while others stay open. So each
// device has one libusb device handle, opened with its first seam handle and closed when the
// last one is closed and no call is using it; the seam's handles are views of it. The
// acquisition (the claimed interface) belongs to the device and is claimed again whenever its
// libusb handle is opened anew while the device is acquired.
//
// The table's lock guards the two maps; each device's own lock guards the device and its views,
// so that transfers on different devices never wait for each other. A device's lock may be taken
// while the table's is held, never the other way round. Neither is held across a libusb call that
// waits for the device or for libusb's events (transfers, claims, reset, open and close): the
// thread that handles libusb's events takes them in its callbacks (usb_events.h).
#pragma once
#include <libusb.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "seam/driver_ioctl.h"
#include "seam/types.h"

namespace mirelusb {

enum : uint32_t { kDefaultTimeoutMs = 5000 };

struct UsbDevice {
  std::u16string path;
  libusb_device* device = nullptr;  // referenced for as long as the record lives
  std::mutex mutex;  // guards the rest and the device's views
  libusb_device_handle* handle = nullptr;
  uint32_t views = 0;  // open seam handles
  uint32_t users = 0;  // calls and transfers using the handle right now
  bool acquired = false;
  bool gone = false;  // unplugged: the handle can do nothing more
  DeviceParameters parameters{1, kDefaultTimeoutMs};
  ~UsbDevice();
};

// `device` and `access` never change; the rest is guarded by the device's lock.
struct UsbView {
  std::shared_ptr<UsbDevice> device;
  uint32_t access = 0;
  bool bound = false;
  uint8_t endpoint = 0;
  uint8_t transferType = LIBUSB_TRANSFER_TYPE_BULK;
  bool closed = false;
  std::set<libusb_transfer*> inFlight;
};

class UsbDevices {
 public:
  static UsbDevices& Get();

  // Opens a view on the device with that path (letter case does not matter). SYS_INVALID_HANDLE
  // with the last error set when no such device is present or it cannot be opened.
  SysHandle Open(const WideChar* path, uint32_t access);
  // Closes the view: its transfers are cancelled, and the last view lets the handle go.
  bool Close(SysHandle id);
  // The view, also when its device is gone; null with the last error set (invalid handle) when
  // unknown. Takes the table's lock.
  std::shared_ptr<UsbView> Find(SysHandle id);
  // Under the view's device's lock: whether the view is open and its device still present; false
  // with the last error set (invalid handle, or device not connected) when not.
  static bool Live(const UsbView& view);
  // Under the device's lock: marks the device in use and returns its handle (null when it has
  // none). Pair every call with EndUse, which closes the handle when nobody needs it any more;
  // the lock is held again when EndUse returns.
  static libusb_device_handle* BeginUse(UsbDevice& device);
  static void EndUse(std::unique_lock<std::mutex>& lock, UsbDevice& device);
  // The device left: every later request on its views fails.
  void MarkGone(const std::u16string& path, libusb_device* device);

 private:
  UsbDevices() = default;
  std::shared_ptr<UsbDevice> DeviceFor(libusb_device* found, const std::u16string& path);
  static void LetGoIfUnused(std::unique_lock<std::mutex>& lock, UsbDevice& device);

  std::mutex openMutex_;  // one open at a time: a device's handle is opened once
  std::mutex mutex_;      // the table's lock: guards the maps and the ids
  std::map<uintptr_t, std::shared_ptr<UsbView>> views_;
  std::map<std::u16string, std::shared_ptr<UsbDevice>> devices_;  // by path key
  uintptr_t nextId_ = 0x1000;
};

// Claims interface 0 for the library; the kernel's own driver, if one is bound to it, is
// detached and given back at release.
int ClaimInterface(libusb_device_handle* handle);

// The seam's error for a libusb error code.
uint32_t SysErrorOf(int libusbError);
// Sets the calling thread's last error and returns false.
bool FailWith(uint32_t error);

}  // namespace mirelusb
