// SPDX-License-Identifier: MIT
#include "sim/usbfs/usbfs_bus.h"

#include <dirent.h>
#include <ftw.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mirelsim {
namespace {

// How long after the last uevent was taken, or the last request, the library counts as done
// with it: it answers an event within milliseconds, also under the sanitizers.
constexpr std::chrono::milliseconds kQuiet(60);

// Whether a uevent waits in a listener's socket in this process, not yet taken by the library's
// hot-plug thread. umockdev binds each uevent listener to "event<fd>" in the testbed's folder,
// fd being the listener's descriptor; the name is checked against the socket's own address.
bool UeventWaiting(const std::string& root) {
  DIR* folder = opendir(root.c_str());
  if (folder == nullptr) return false;
  bool waiting = false;
  while (const dirent* entry = readdir(folder)) {
    int fd = -1, end = 0;
    if (std::sscanf(entry->d_name, "event%d%n", &fd, &end) != 1 || entry->d_name[end] != '\0') continue;
    sockaddr_un address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sun_family != AF_UNIX ||
        root + "/" + entry->d_name != address.sun_path)
      continue;  // a listener of another process (a child's), or the descriptor was closed
    int pending = 0;  // the length of the next datagram
    if (ioctl(fd, SIOCINQ, &pending) == 0 && pending > 0) waiting = true;
  }
  closedir(folder);
  return waiting;
}

// Attributes and properties as umockdev takes them: name, value, ..., null.
struct Pairs {
  std::vector<std::string> texts;
  std::vector<gchar*> pointers;
  void Add(const char* name, const std::string& value) {
    texts.push_back(name);
    texts.push_back(value);
  }
  // A sysfs attribute's text ends with a line break.
  void AddLine(const char* name, const std::string& value) { Add(name, value + "\n"); }
  gchar** Get() {
    pointers.clear();
    for (std::string& text : texts) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers.data();
  }
};

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

UsbfsBus* UsbfsBus::Get() {
  // Made at the first call, which the library's constructor makes before main; never destroyed:
  // the library's threads may use the devices while the process exits.
  static UsbfsBus* bus = new UsbfsBus;
  return bus;
}

UsbfsBus::UsbfsBus() {
  // umockdev sleeps between the steps of every emulated request; a fine timer slack halves that.
  prctl(PR_SET_TIMERSLACK, 1);
  testbed_ = umockdev_testbed_new();
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  root_ = root;
  g_free(root);
  owner_ = getpid();
  context_ = g_main_context_new();
  handler_ = umockdev_ioctl_base_new();
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(HandleIoctl), this);
  g_signal_connect(handler_, "client-connected", G_CALLBACK(ClientConnected), this);
  g_signal_connect(handler_, "client-vanished", G_CALLBACK(ClientVanished), this);
  glibThread_ = std::thread([this] { RunGLib(); });
  glibThread_.detach();
  deviceThread_ = std::thread([this] { RunDevices(); });
  deviceThread_.detach();
}

void UsbfsBus::RemoveFilesAtExit() {
  std::atexit([] {
    UsbfsBus* bus = Get();
    if (getpid() != bus->owner_) return;
    // Deepest first; the library's threads may still open a node meanwhile and then find none.
    auto removeOne = [](const char* path, const struct stat*, int, FTW*) {
      std::remove(path);
      return 0;  // on to the next, whatever this one did
    };
    nftw(bus->root_.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
  });
}

void UsbfsBus::RunGLib() {
  g_main_context_push_thread_default(context_);
  GMainLoop* loop = g_main_loop_new(context_, FALSE);
  g_main_loop_run(loop);
}

void UsbfsBus::RunDevices() {
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    Clock::time_point wakeAt = Clock::time_point::max();
    const Clock::time_point now = Clock::now();
    for (const auto& device : devices_) {
      Clock::time_point next;
      device->Advance(now, &next);
      wakeAt = std::min(wakeAt, next);
    }
    if (wakeAt == Clock::time_point::max())
      changed.wait(lock);
    else
      changed.wait_until(lock, wakeAt);
  }
}

UsbfsDevice* UsbfsBus::Add(uint16_t vid, uint16_t pid, const char* serial) {
  std::unique_lock<std::mutex> adding(addMutex_);  // one add at a time
  std::unique_lock<std::mutex> lock(mutex);
  const int id = static_cast<int>(devices_.size()) + 1;
  auto made = std::make_unique<UsbfsDevice>(id, vid, pid, serial);
  UsbfsDevice* device = made.get();
  device->Plug();
  // The handler comes before the device: adding it announces it at once. The handler's thread
  // takes the bus lock for the requests it serves meanwhile.
  lock.unlock();
  if (!Attach(device->devNode)) return nullptr;
  lock.lock();
  devices_.push_back(std::move(made));
  // The descriptors are binary, which the attributes of the add cannot carry: they are written
  // into the device's folder first, so that the library finds them when the add arrives.
  const std::string folder = root_ + "/sys/devices/" + device->name;
  g_mkdir_with_parents(folder.c_str(), 0755);
  const std::vector<uint8_t> descriptors = device->model.DescriptorSet();
  g_file_set_contents((folder + "/descriptors").c_str(), reinterpret_cast<const gchar*>(descriptors.data()),
                      static_cast<gssize>(descriptors.size()), nullptr);
  Pairs attributes;
  attributes.AddLine("busnum", "1");
  attributes.AddLine("devnum", std::to_string(id + 1));
  attributes.AddLine("speed", "12");
  attributes.AddLine("bConfigurationValue", "1");
  attributes.AddLine("bNumConfigurations", "1");
  attributes.AddLine("idVendor", Hex4(vid));
  attributes.AddLine("idProduct", Hex4(pid));
  Pairs properties;
  properties.Add("DEVNAME", device->devNode);
  properties.Add("DEVTYPE", "usb_device");
  properties.Add("BUSNUM", "001");
  properties.Add("DEVNUM", device->devNode.substr(device->devNode.size() - 3));
  properties.Add("PRODUCT", Hex4(vid) + "/" + Hex4(pid) + "/600");
  gchar* path = umockdev_testbed_add_devicev(testbed_, "usb", device->name.c_str(), nullptr, attributes.Get(),
                                             properties.Get());
  device->sysPath = path ? path : "";
  g_free(path);
  device->MakeNodeFifo(root_);
  // Announced once everything is in place (the add itself may or may not announce it; the
  // library takes a second "add" of a device it knows as nothing new).
  Announce(device, "add");
  return device;
}

// The handler serves its requests in the main context that is the thread default where it is
// attached: the attach runs on the handler's own thread.
bool UsbfsBus::Attach(const std::string& node) {
  struct Job {
    UsbfsBus* bus;
    const std::string* node;
    bool done = false;
    bool attached = false;
  } job{this, &node};
  auto run = [](gpointer data) -> gboolean {
    auto* j = static_cast<Job*>(data);
    GError* error = nullptr;
    const bool attached = umockdev_testbed_attach_ioctl(j->bus->testbed_, j->node->c_str(), j->bus->handler_, &error);
    g_clear_error(&error);
    std::lock_guard<std::mutex> lock(j->bus->attachMutex_);
    j->attached = attached;
    j->done = true;
    j->bus->attached_.notify_all();
    return G_SOURCE_REMOVE;
  };
  g_main_context_invoke(context_, run, &job);
  std::unique_lock<std::mutex> lock(attachMutex_);
  attached_.wait(lock, [&job] { return job.done; });
  return job.attached;
}

UsbfsDevice* UsbfsBus::Device(int id) const {
  if (id < 1 || static_cast<size_t>(id) > devices_.size()) return nullptr;
  return devices_[static_cast<size_t>(id) - 1].get();
}

UsbfsDevice* UsbfsBus::DeviceByNode(const char* node) const {
  for (const auto& device : devices_)
    if (node && device->devNode == node) return device.get();
  return nullptr;
}

void UsbfsBus::Announce(UsbfsDevice* device, const char* action) {
  umockdev_testbed_uevent(testbed_, device->sysPath.c_str(), action);
  Touch();
}

bool UsbfsBus::Unplug(UsbfsDevice* device) {
  if (!device->plugged) return false;
  device->Unplug();
  Announce(device, "remove");
  changed.notify_all();
  return true;
}

bool UsbfsBus::Plug(UsbfsDevice* device) {
  if (device->plugged) return false;
  device->Plug();
  umockdev_testbed_set_attribute(testbed_, device->sysPath.c_str(), "bConfigurationValue", "1\n");
  Announce(device, "add");
  changed.notify_all();
  return true;
}

bool UsbfsBus::Settled(Clock::time_point now) {
  for (const auto& device : devices_)
    if (device->resetPending) return false;
  // A loaded machine may leave a uevent unread for longer than the quiet time: the quiet time
  // counts from when it was taken.
  if (UeventWaiting(root_)) {
    lastEvent_ = now;
    return false;
  }
  return now - lastEvent_ >= kQuiet;
}

gboolean UsbfsBus::HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* bus = static_cast<UsbfsBus*>(data);
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
  long result = -1;
  int error = ENODEV;
  // Completed under the lock: umockdev reads the caller's records that the answer resolved
  // (a URB, its buffer) while it completes, and the device thread writes them.
  std::lock_guard<std::mutex> lock(bus->mutex);
  if (UsbfsDevice* device = bus->DeviceByNode(umockdev_ioctl_client_get_devnode(client))) {
    const uint8_t configuration = device->model.configuration;
    error = 0;
    result = device->Ioctl(request, argument, &error);
    if (device->model.configuration != configuration) {
      const std::string value =
          (device->model.configuration ? std::to_string(device->model.configuration) : std::string()) + "\n";
      umockdev_testbed_set_attribute(bus->testbed_, device->sysPath.c_str(), "bConfigurationValue", value.c_str());
    }
    if (!device->carriedData()) bus->Touch();
    if (device->reenumerating) {
      device->reenumerating = false;
      bus->Unplug(device);
      bus->Plug(device);
    }
  }
  bus->changed.notify_all();
  umockdev_ioctl_client_complete(client, result, result < 0 ? error : 0);
  return TRUE;
}

void UsbfsBus::ClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* bus = static_cast<UsbfsBus*>(data);
  std::lock_guard<std::mutex> lock(bus->mutex);
  if (UsbfsDevice* device = bus->DeviceByNode(umockdev_ioctl_client_get_devnode(client))) ++device->openFiles;
  bus->Touch();
}

void UsbfsBus::ClientVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* bus = static_cast<UsbfsBus*>(data);
  std::lock_guard<std::mutex> lock(bus->mutex);
  UsbfsDevice* device = bus->DeviceByNode(umockdev_ioctl_client_get_devnode(client));
  if (device && device->openFiles > 0 && --device->openFiles == 0) device->claimed = false;  // closing gives the claim up
  bus->Touch();
}

}  // namespace mirelsim
