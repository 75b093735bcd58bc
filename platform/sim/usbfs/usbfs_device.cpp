// SPDX-License-Identifier: MIT
#include "sim/usbfs/usbfs_device.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace mirelsim {
namespace {

// What the emulated kernel offers: one URB per transfer whatever its size, and reaping after an
// unplug.
constexpr uint32_t kCapabilities = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                                   USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
constexpr size_t kSetupSize = 8;
constexpr uint8_t kStandardOut = 0x00;
constexpr uint8_t kSetConfigurationRequest = 9;
constexpr uint8_t kSetInterfaceRequest = 11;

long Failed(int* error, int value) {
  *error = value;
  return -1;
}

// The caller's memory that the pointer at `offset` of `parent` points to, `length` bytes of it,
// read through umockdev (a new reference), or null.
UMockdevIoctlData* Resolve(UMockdevIoctlData* parent, size_t offset, size_t length) {
  if (!parent || length == 0) return nullptr;
  GError* error = nullptr;
  UMockdevIoctlData* child = umockdev_ioctl_data_resolve(parent, offset, length, &error);
  g_clear_error(&error);
  return child;
}

// Reads the record the argument points to.
template <typename T>
bool ReadRecord(UMockdevIoctlData* argument, T* value) {
  UMockdevIoctlData* record = Resolve(argument, 0, sizeof(T));
  if (!record) return false;
  std::memcpy(value, record->data, sizeof(T));
  g_object_unref(record);
  return true;
}

// Writes the record the argument points to; it reaches the caller when the ioctl completes.
template <typename T>
bool WriteRecord(UMockdevIoctlData* argument, const T& value) {
  UMockdevIoctlData* record = Resolve(argument, 0, sizeof(T));
  if (!record) return false;
  umockdev_ioctl_data_update(record, 0, reinterpret_cast<guint8*>(const_cast<T*>(&value)), sizeof(T));
  g_object_unref(record);
  return true;
}

void Update(UMockdevIoctlData* data, size_t offset, const void* bytes, size_t count) {
  if (count != 0) umockdev_ioctl_data_update(data, offset, static_cast<guint8*>(const_cast<void*>(bytes)), static_cast<gint>(count));
}

SetupPacket SetupOf(const uint8_t* bytes) {
  SetupPacket setup;
  setup.requestType = bytes[0];
  setup.request = bytes[1];
  setup.value = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
  setup.index = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  setup.length = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
  return setup;
}

// Runs one control transfer on the device; the bytes of its data stage that went to the host are
// copied to `in` (room for at least setup.length). The transferred length, or -1 for a stall.
int Control(DeviceModel& model, const SetupPacket& setup, const uint8_t* out, uint8_t* in) {
  std::vector<uint8_t> answer;
  if (!model.Control(setup, out, &answer)) return -1;
  if ((setup.requestType & kEndpointDirectionIn) == 0) return setup.length;
  std::copy(answer.begin(), answer.end(), in);
  return static_cast<int>(answer.size());
}

}  // namespace

UsbfsDevice::UsbfsDevice(int deviceId, uint16_t vid, uint16_t pid, const char* serial)
    : id(deviceId), model(vid, pid, serial) {
  char text[64];
  std::snprintf(text, sizeof text, "1-%d", deviceId);
  name = text;
  std::snprintf(text, sizeof text, "/dev/bus/usb/001/%03d", deviceId + 1);  // address 1 is the root hub's
  devNode = text;
}

UsbfsDevice::~UsbfsDevice() {
  for (Urb& urb : urbs_) Release(urb);
  if (fifo_ >= 0) close(fifo_);
}

bool UsbfsDevice::MakeNodeFifo(const std::string& rootDir) {
  const std::string path = rootDir + devNode;
  g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0755);
  unlink(path.c_str());
  if (mkfifo(path.c_str(), 0666) != 0) return false;
  fifo_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  nodeReady_ = true;
  UpdateReadiness();
  return fifo_ >= 0;
}

void UsbfsDevice::UpdateReadiness() {
  const bool ready = std::any_of(urbs_.begin(), urbs_.end(), [](const Urb& u) { return u.done; });
  if (ready == nodeReady_ || fifo_ < 0) return;
  nodeReady_ = ready;
  static const uint8_t filler[4096] = {};
  uint8_t sink[4096];
  if (ready) {
    while (read(fifo_, sink, sizeof sink) > 0) {
    }
  } else {
    while (write(fifo_, filler, sizeof filler) > 0) {
    }
  }
}

void UsbfsDevice::Complete(Urb& urb, int status, int actual) {
  if (urb.waitingIn != 0) model.InTransferEnds(urb.endpoint, urb.waitingIn, Clock::now());
  urb.waitingIn = 0;
  urb.done = true;
  urb.status = status;
  urb.actual = actual;
}

uint32_t UsbfsDevice::Pending(uint8_t endpoint) const {
  return static_cast<uint32_t>(
      std::count_if(urbs_.begin(), urbs_.end(), [endpoint](const Urb& u) { return !u.done && u.endpoint == endpoint; }));
}

long UsbfsDevice::Ioctl(unsigned long request, UMockdevIoctlData* argument, int* error) {
  // After an unplug only the URBs already completed can still be reaped.
  if (!plugged && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) return Failed(error, ENODEV);
  uint32_t value = 0;
  carriedData_ = request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB || request == USBDEVFS_DISCARDURB;
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES:
      return WriteRecord(argument, kCapabilities) ? 0 : Failed(error, EFAULT);
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:  // no kernel driver is bound to disconnect
      if (!ReadRecord(argument, &value) || value != 0 || model.configuration == 0) return Failed(error, EINVAL);
      claimed = true;
      resetPending = false;
      return 0;
    case USBDEVFS_RELEASEINTERFACE:
      if (!ReadRecord(argument, &value) || value != 0 || !claimed) return Failed(error, EINVAL);
      claimed = false;
      return 0;
    case USBDEVFS_SETINTERFACE: {
      usbdevfs_setinterface setting{};
      if (!ReadRecord(argument, &setting)) return Failed(error, EFAULT);
      const SetupPacket setup{0x01, kSetInterfaceRequest, static_cast<uint16_t>(setting.altsetting),
                              static_cast<uint16_t>(setting.interface), 0};
      return Control(model, setup, nullptr, nullptr) < 0 ? Failed(error, EINVAL) : 0;
    }
    case USBDEVFS_SETCONFIGURATION: {
      int configuration = 0;
      if (!ReadRecord(argument, &configuration)) return Failed(error, EFAULT);
      if (claimed) return Failed(error, EBUSY);  // usbfs refuses while an interface is claimed
      const SetupPacket setup{kStandardOut, kSetConfigurationRequest,
                              static_cast<uint16_t>(configuration < 0 ? 0 : configuration), 0, 0};
      return Control(model, setup, nullptr, nullptr) < 0 ? Failed(error, EINVAL) : 0;
    }
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
      return 0;
    case USBDEVFS_RESET: {
      // A device that comes back from the reset different is disconnected and enumerated anew:
      // the reset reports it gone, and the bus sends its removal and its arrival.
      if (reenumerations.Take()) {
        reenumerating = true;
        return Failed(error, ENODEV);
      }
      // The kernel resets the device and sets up its configuration again; URBs in flight die.
      for (Urb& urb : urbs_)
        if (!urb.done) Complete(urb, -ENOENT, 0);
      const uint8_t configuration = model.configuration;
      model.BusReset();
      model.configuration = configuration;
      resetPending = true;
      UpdateReadiness();
      return 0;
    }
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:  // connecting or disconnecting a kernel driver: none is bound
      return Failed(error, ENODATA);
    case USBDEVFS_CONTROL:
      return ControlRequest(argument, error);
    case USBDEVFS_SUBMITURB:
      return Submit(argument, error);
    case USBDEVFS_REAPURB:  // never blocks here: libusb reaps only what poll announced
    case USBDEVFS_REAPURBNDELAY:
      return Reap(argument, error);
    case USBDEVFS_DISCARDURB:
      return Discard(argument, error);
    default:
      return Failed(error, ENOTTY);
  }
}

long UsbfsDevice::ControlRequest(UMockdevIoctlData* argument, int* error) {
  UMockdevIoctlData* record = Resolve(argument, 0, sizeof(usbdevfs_ctrltransfer));
  if (!record) return Failed(error, EFAULT);
  usbdevfs_ctrltransfer request;
  std::memcpy(&request, record->data, sizeof request);
  const SetupPacket setup{request.bRequestType, request.bRequest, request.wValue, request.wIndex, request.wLength};
  UMockdevIoctlData* data = Resolve(record, offsetof(usbdevfs_ctrltransfer, data), request.wLength);
  std::vector<uint8_t> bytes(request.wLength);
  if (data) std::memcpy(bytes.data(), data->data, request.wLength);
  const int length = Control(model, setup, bytes.data(), bytes.data());
  if (data && length > 0 && (setup.requestType & kEndpointDirectionIn)) Update(data, 0, bytes.data(), static_cast<size_t>(length));
  if (data) g_object_unref(data);
  g_object_unref(record);
  return length < 0 ? Failed(error, EPIPE) : length;
}

int UsbfsDevice::ControlUrb(Urb& entry) {
  if (!entry.buffer || entry.buffer->data_len < static_cast<int>(kSetupSize)) return -EINVAL;
  const SetupPacket setup = SetupOf(entry.buffer->data);
  if (setup.length > entry.buffer->data_len - kSetupSize) return -EOVERFLOW;
  std::vector<uint8_t> data(entry.buffer->data + kSetupSize, entry.buffer->data + kSetupSize + setup.length);
  const int length = Control(model, setup, data.data(), data.data());
  if (length < 0) return -EPIPE;
  if (setup.requestType & kEndpointDirectionIn) Update(entry.buffer, kSetupSize, data.data(), static_cast<size_t>(length));
  entry.actual = length;
  return 0;
}

long UsbfsDevice::Submit(UMockdevIoctlData* argument, int* error) {
  UMockdevIoctlData* record = Resolve(argument, 0, sizeof(usbdevfs_urb));
  if (!record) return Failed(error, EFAULT);
  usbdevfs_urb urb;
  std::memcpy(&urb, record->data, sizeof urb);
  const bool data = urb.type == USBDEVFS_URB_TYPE_BULK || urb.type == USBDEVFS_URB_TYPE_INTERRUPT;
  carriedData_ = data;
  if ((urb.type != USBDEVFS_URB_TYPE_CONTROL && !data) || urb.buffer_length < 0 ||
      (data && !model.FindPipe(urb.endpoint))) {
    g_object_unref(record);
    return Failed(error, EINVAL);
  }
  // The URB's status and length are written when it is reaped, as the kernel does; its buffer
  // goes back with it.
  urbs_.push_back(Urb{record, Resolve(record, offsetof(usbdevfs_urb, buffer), static_cast<size_t>(urb.buffer_length)),
                      urb.endpoint, Clock::now()});
  Urb& entry = urbs_.back();
  if (urb.type == USBDEVFS_URB_TYPE_CONTROL) {
    const int status = ControlUrb(entry);
    Complete(entry, status, status == 0 ? entry.actual : 0);
  } else if (model.Endpoint(urb.endpoint).faults.Take()) {
    Complete(entry, -EPROTO, 0);  // a fault the test asked for: an error handshake at once
  } else if ((urb.endpoint & kEndpointDirectionIn) != 0 && urb.buffer_length > 0) {
    entry.waitingIn = static_cast<uint32_t>(urb.buffer_length);
    model.InTransferWaits(urb.endpoint, entry.waitingIn, entry.start);
  }
  Clock::time_point wakeAt;
  Advance(Clock::now(), &wakeAt);
  return 0;
}

void UsbfsDevice::Advance(Clock::time_point now, Clock::time_point* wakeAt) {
  *wakeAt = Clock::time_point::max();
  for (Urb& urb : urbs_) {
    if (urb.done || !plugged) continue;
    Clock::time_point when;
    const bool in = (urb.endpoint & kEndpointDirectionIn) != 0;
    const uint32_t size = urb.buffer ? static_cast<uint32_t>(urb.buffer->data_len) : 0;
    if (in && model.InReady(urb.endpoint, urb.start, now, &when)) {
      std::vector<uint8_t> bytes(size);
      const uint32_t length = model.FillIn(urb.endpoint, bytes.data(), size, urb.start, now);
      Update(urb.buffer, 0, bytes.data(), length);
      Complete(urb, 0, static_cast<int>(length));
      *wakeAt = now;  // look again at once: an OUT URB held by the full receive buffer may go on
    } else if (!in) {
      // The device takes the URB's packets as it has room for them (unpaced: all at once).
      const uint8_t* bytes = urb.buffer ? urb.buffer->data : nullptr;
      const uint32_t total = std::min(size, model.writeLimit);
      bool complete = false;
      while (!complete && model.OutReady(urb.endpoint, now, &when, total - urb.taken)) {
        const uint32_t accepted = model.ReceiveOut(urb.endpoint, bytes + urb.taken, total - urb.taken, now);
        urb.taken += accepted;
        complete = urb.taken >= total || accepted == 0;
      }
      if (complete)
        Complete(urb, 0, static_cast<int>(urb.taken));
      else
        *wakeAt = std::min(*wakeAt, when);
    } else {
      *wakeAt = std::min(*wakeAt, when);
    }
  }
  UpdateReadiness();
}

long UsbfsDevice::Reap(UMockdevIoctlData* argument, int* error) {
  auto done = std::find_if(urbs_.begin(), urbs_.end(), [](const Urb& u) { return u.done; });
  if (done == urbs_.end()) return Failed(error, plugged ? EAGAIN : ENODEV);
  UMockdevIoctlData* target = Resolve(argument, 0, sizeof(void*));
  if (!target) return Failed(error, EFAULT);
  const int status = done->status;
  const int actual = done->actual;
  Update(done->record, offsetof(usbdevfs_urb, status), &status, sizeof status);
  Update(done->record, offsetof(usbdevfs_urb, actual_length), &actual, sizeof actual);
  // The caller's pointer receives the URB's address; the URB and its buffer go back with it.
  umockdev_ioctl_data_set_ptr(target, 0, done->record);
  g_object_unref(target);
  Release(*done);
  urbs_.erase(done);
  UpdateReadiness();
  return 0;
}

long UsbfsDevice::Discard(UMockdevIoctlData* argument, int* error) {
  uintptr_t address = 0;
  if (argument && argument->data_len >= static_cast<int>(sizeof address)) std::memcpy(&address, argument->data, sizeof address);
  for (Urb& urb : urbs_) {
    if (urb.record->client_addr != address || urb.done) continue;
    // As the kernel's: a discarded OUT URB tells how many of its bytes the device took.
    Complete(urb, -ENOENT, static_cast<int>(urb.taken));
    UpdateReadiness();
    return 0;
  }
  return Failed(error, EINVAL);
}

void UsbfsDevice::Release(Urb& urb) {
  g_object_unref(urb.record);
  if (urb.buffer) g_object_unref(urb.buffer);
}

void UsbfsDevice::Unplug() {
  plugged = false;
  claimed = false;
  for (Urb& urb : urbs_)
    if (!urb.done) Complete(urb, -ESHUTDOWN, static_cast<int>(urb.taken));
  UpdateReadiness();
}

void UsbfsDevice::Plug() {
  plugged = true;
  claimed = false;
  resetPending = false;
  model.BusReset();
  model.configuration = 1;  // the kernel configures a device when it arrives
}

}  // namespace mirelsim
