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
// One lock guards the table, every device and every view. It is never held across a libusb call
// that waits for the device or for libusb's event thread (control transfers, claims, reset,
// open and close), since the event thread takes it to complete a transfer.
#pragma once
#include <libusb.h>

#include <condition_variable>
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
  libusb_device_handle* handle = nullptr;
  uint32_t views = 0;  // open seam handles
  uint32_t users = 0;  // calls and transfers using the handle right now
  bool acquired = false;
  bool gone = false;  // unplugged: the handle can do nothing more
  DeviceParameters parameters{1, kDefaultTimeoutMs};
  ~UsbDevice();
};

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

  std::mutex mutex;
  std::condition_variable finished;  // a transfer completed, or a user let go of a handle

  // Opens a view on the device with that path (letter case does not matter). SYS_INVALID_HANDLE
  // with the last error set when no such device is present or it cannot be opened.
  SysHandle Open(const WideChar* path, uint32_t access);
  // Closes the view: its transfers are cancelled, and the last view lets the handle go.
  bool Close(SysHandle id);
  // Under the lock: the view when it is open and its device still present, else null with the
  // last error set (invalid handle, or device not connected).
  std::shared_ptr<UsbView> Live(SysHandle id);
  // Under the lock: the view, also when its device is gone; null when unknown.
  std::shared_ptr<UsbView> Find(SysHandle id);
  // Under the lock: marks the device in use and returns its handle (null when it has none).
  // Pair every call with EndUse, which closes the handle when nobody needs it any more. The
  // lock is given back by EndUse's caller as usual.
  libusb_device_handle* BeginUse(UsbDevice& device);
  void EndUse(std::unique_lock<std::mutex>& lock, const std::shared_ptr<UsbDevice>& device);
  // The device left: every later request on its views fails.
  void MarkGone(const std::u16string& path, libusb_device* device);

 private:
  UsbDevices() = default;
  std::shared_ptr<UsbDevice> DeviceFor(libusb_device* found, const std::u16string& path);
  void LetGoIfUnused(std::unique_lock<std::mutex>& lock, const std::shared_ptr<UsbDevice>& device);

  std::mutex openMutex_;  // one open at a time: a device's handle is opened once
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
