// SPDX-License-Identifier: MIT
// The umockdev testbed with the emulated devices, their usbfs ioctl handler and the thread that
// completes their IN transfers as time passes.
//
// The process that runs the library under test must have umockdev's preload in place before it
// starts (link it with -Wl,--no-as-needed -lumockdev-preload ahead of libc, or start it with
// LD_PRELOAD=libumockdev-preload.so.0), and the testbed must exist before that library makes its
// libusb context: the bus is made when this library is loaded. One testbed per process; a child
// started with the preload inherits it through UMOCKDEV_DIR and reaches its ioctl handler here.
#pragma once
#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/usbfs/usbfs_device.h"

namespace mirelsim {

class UsbfsBus {
 public:
  // The one bus.
  static UsbfsBus* Get();

  std::mutex mutex;                 // guards everything below and every device
  std::condition_variable changed;  // a device changed: IN transfers may complete

  // A new device, plugged in; null when it cannot be emulated. Takes the lock itself.
  UsbfsDevice* Add(uint16_t vid, uint16_t pid, const char* serial);
  // The device with the bus lock held, which guards every device; no device for an unknown id.
  struct LockedDevice {
    std::unique_lock<std::mutex> lock;
    UsbfsDevice* device;
  };
  LockedDevice LockDevice(int id) {
    std::unique_lock<std::mutex> lock(mutex);
    UsbfsDevice* device = Device(id);
    return LockedDevice{std::move(lock), device};
  }
  // Wakes the IN transfers waiting on the bus; the bus lock is held.
  void Wake(UsbfsDevice&) { changed.notify_all(); }
  // Everything below expects the caller to hold mutex.
  UsbfsDevice* Device(int id) const;
  // The device leaves the bus ("remove" to udev) or arrives again ("add").
  bool Unplug(UsbfsDevice* device);
  bool Plug(UsbfsDevice* device);
  // Every device settled: no port reset waits for the library to claim the device again, no
  // uevent waits for the library's hot-plug thread, and none was taken, nor a request made,
  // recently enough for the library to be still at work on it.
  bool Settled(Clock::time_point now);
  // Marks that something happened the library answers with requests of its own.
  void Touch() { lastEvent_ = Clock::now(); }
  // Removes the testbed's folder (its emulated /sys and /dev) when the process that made it
  // ends; a forked child that ends leaves it to its parent.
  void RemoveFilesAtExit();

 private:
  UsbfsBus();
  void RunGLib();
  void RunDevices();
  void Announce(UsbfsDevice* device, const char* action);
  bool Attach(const std::string& node);
  static gboolean HandleIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer bus);
  static void ClientConnected(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer bus);
  static void ClientVanished(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer bus);
  UsbfsDevice* DeviceByNode(const char* node) const;

  UMockdevTestbed* testbed_ = nullptr;
  std::string root_;
  pid_t owner_ = 0;  // the process that made the testbed
  GMainContext* context_ = nullptr;  // the ioctl handler's, run by its own thread
  UMockdevIoctlBase* handler_ = nullptr;
  std::vector<std::unique_ptr<UsbfsDevice>> devices_;
  Clock::time_point lastEvent_;
  std::mutex addMutex_;     // taken first
  std::mutex attachMutex_;  // taken last
  std::condition_variable attached_;
  std::thread glibThread_;
  std::thread deviceThread_;
};

}  // namespace mirelsim
