// SPDX-License-Identifier: MIT
// The driver port over libusb: the control codes and records of seam/driver_ioctl.h interpreted
// as USB requests, and every transfer (control requests included) as one of libusb's
// asynchronous transfers that the calling thread waits for (usb_events.h), so that a cancel, a
// close, the timeout or an unplug ends it at once.
#include <algorithm>
#include <cstring>
#include <vector>

#include "libusb/usb_answers.h"
#include "libusb/usb_context.h"
#include "libusb/usb_devices.h"
#include "libusb/usb_events.h"
#include "seam/driver_port.h"
#include "seam/driver_rules.h"
#include "seam/kernel.h"

using namespace mirelusb;

namespace {

enum : uint32_t {
  kDescriptorLength = 255,  // a descriptor's length is one byte
  kMaxDataStage = 0xFFFF,   // a control transfer's length is 16 bits
};

struct Request {
  std::shared_ptr<UsbView> view;
  libusb_device_handle* handle;
  uint32_t timeoutMs;
  const uint8_t* input;
  uint8_t* output;
  uint32_t outputSize;
  uint32_t returned;
};

// Each answer returns 0, or the error the request fails with. It runs without the device's lock.
using Answer = uint32_t (*)(Request&);

// The lock of the request's device.
std::mutex& DeviceLock(Request& r) { return r.view->device->mutex; }

// With the view's device's lock held (held again on return, given up meanwhile): submits the
// filled transfer and waits until it has ended, listed in the view's transfers in flight
// meanwhile, so that a cancel or a close ends it at once. The result of the submission; a view
// closed since it was checked gets no transfer (interrupted).
int SubmitAndWait(std::unique_lock<std::mutex>& lock, UsbView& view, libusb_transfer* transfer) {
  if (view.closed) return LIBUSB_ERROR_INTERRUPTED;
  TransferWait wait;
  wait.Attach(transfer);
  const int submitted = libusb_submit_transfer(transfer);
  if (submitted != LIBUSB_SUCCESS) return submitted;
  view.inFlight.insert(transfer);
  lock.unlock();
  wait.Wait(UsbContext());
  lock.lock();
  view.inFlight.erase(transfer);
  return LIBUSB_SUCCESS;
}

// One control transfer, asynchronous like the pipe transfers; its length, or a negative libusb
// error.
int ControlTransfer(Request& r, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                    uint16_t length) {
  std::vector<unsigned char> buffer(LIBUSB_CONTROL_SETUP_SIZE + length);
  libusb_fill_control_setup(buffer.data(), requestType, request, value, index, length);
  const bool in = (requestType & LIBUSB_ENDPOINT_IN) != 0;
  if (!in && length) std::memcpy(buffer.data() + LIBUSB_CONTROL_SETUP_SIZE, data, length);
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  if (!transfer) return LIBUSB_ERROR_NO_MEM;
  libusb_fill_control_transfer(transfer, r.handle, buffer.data(), nullptr, nullptr, r.timeoutMs);
  std::unique_lock<std::mutex> lock(DeviceLock(r));
  int result = SubmitAndWait(lock, *r.view, transfer);
  lock.unlock();
  if (result == LIBUSB_SUCCESS) {
    switch (transfer->status) {
      case LIBUSB_TRANSFER_COMPLETED: result = transfer->actual_length; break;
      case LIBUSB_TRANSFER_TIMED_OUT: result = LIBUSB_ERROR_TIMEOUT; break;
      case LIBUSB_TRANSFER_STALL: result = LIBUSB_ERROR_PIPE; break;
      case LIBUSB_TRANSFER_NO_DEVICE: result = LIBUSB_ERROR_NO_DEVICE; break;
      case LIBUSB_TRANSFER_CANCELLED: result = LIBUSB_ERROR_INTERRUPTED; break;
      default: result = LIBUSB_ERROR_IO;
    }
  }
  if (in && result > 0) std::memcpy(data, libusb_control_transfer_get_data(transfer), static_cast<size_t>(result));
  libusb_free_transfer(transfer);
  return result;
}

uint32_t ErrorOrZero(int result) { return result < 0 ? SysErrorOf(result) : 0; }

// The language in which the device's strings are asked for: its first one.
uint16_t FirstLanguage(Request& r) {
  uint8_t table[4] = {};
  const int got = ControlTransfer(r, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR, LIBUSB_DT_STRING << 8, 0,
                                  table, sizeof table);
  return Answers_FirstLanguage(table, got);
}

uint32_t GetDescriptor(Request& r) {
  const auto ask = DriverRule_InputRecord<DescriptorRequest>(r);
  uint16_t language = ask.languageId;
  if (ask.descriptorType == LIBUSB_DT_STRING && ask.descriptorIndex != 0 && language == 0) language = FirstLanguage(r);
  const uint16_t length = static_cast<uint16_t>(std::min<uint32_t>(r.outputSize, kDescriptorLength));
  const int got = ControlTransfer(r, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                  static_cast<uint16_t>(ask.descriptorType << 8 | ask.descriptorIndex), language,
                                  r.output, length);
  if (got < 0) return SysErrorOf(got);
  r.returned = Answers_Count(got, length);
  return 0;
}

// The configuration value, or a negative libusb error.
int ConfigurationValue(Request& r) {
  uint8_t value = 0;
  const int got = ControlTransfer(r, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_CONFIGURATION, 0, 0, &value, 1);
  if (got < 0) return got;
  return got == 1 ? int{value} : int{LIBUSB_ERROR_IO};
}

uint32_t GetConfiguration(Request& r) {
  const int value = ConfigurationValue(r);
  if (value < 0) return SysErrorOf(value);
  return DriverRule_Output(r, static_cast<uint8_t>(value));
}

bool Acquired(Request& r) {
  std::lock_guard<std::mutex> lock(DeviceLock(r));
  return r.view->device->acquired;
}

// Changes the configuration; a claimed interface is given up around it (usbfs refuses the
// change while one is claimed) and claimed again in the new configuration.
uint32_t ChangeConfiguration(Request& r, int value) {
  const bool acquired = Acquired(r);
  if (acquired) libusb_release_interface(r.handle, 0);
  const int result = libusb_set_configuration(r.handle, value);
  if (acquired && value > 0) ClaimInterface(r.handle);
  return ErrorOrZero(result);
}

// The device is brought to configuration 1; on Linux the kernel has usually done so already.
uint32_t SetConfiguration(Request& r) {
  return ConfigurationValue(r) == 1 ? 0 : ChangeConfiguration(r, 1);
}

uint32_t Unconfigure(Request& r) { return ChangeConfiguration(r, -1); }

uint32_t VendorRequest(Request& r) {
  const auto ask = DriverRule_InputRecord<VendorRequestRecord>(r);
  if (ask.requestType > 3 || ask.recipient > 3) return SYS_ERROR_INVALID_PARAMETER;
  const bool toHost = (ask.requestFlags & VendorRequestDataToHost) != 0;
  const uint8_t direction = toHost ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT;
  const uint8_t requestType = static_cast<uint8_t>(direction | ask.requestType << 5 | ask.recipient);
  const uint16_t length = toHost ? static_cast<uint16_t>(std::min<uint32_t>(r.outputSize, kMaxDataStage)) : uint16_t{0};
  const int got = ControlTransfer(r, requestType, ask.request, ask.value, ask.index, r.output, length);
  if (got < 0) return SysErrorOf(got);
  r.returned = Answers_Count(got, length);
  return 0;
}

uint32_t GetDeviceParameters(Request& r) {
  std::lock_guard<std::mutex> lock(DeviceLock(r));
  return DriverRule_Output(r, r.view->device->parameters);
}

// Its timeout is the timeout of every later request and transfer on the device.
uint32_t SetDeviceParameters(Request& r) {
  std::lock_guard<std::mutex> lock(DeviceLock(r));
  r.view->device->parameters = DriverRule_InputRecord<DeviceParameters>(r);
  return 0;
}

// The endpoints of interface 0 in the active configuration (none when unconfigured), through f.
template <typename F>
uint32_t ForEachEndpoint(Request& r, F f) {
  libusb_config_descriptor* config = nullptr;
  const int result = libusb_get_active_config_descriptor(libusb_get_device(r.handle), &config);
  if (result == LIBUSB_ERROR_NOT_FOUND) return 0;
  if (result != LIBUSB_SUCCESS) return SysErrorOf(result);
  if (const libusb_interface_descriptor* setting = Answers_PipeSetting(*config)) {
    for (uint8_t i = 0; i < setting->bNumEndpoints; ++i) f(*config, setting->endpoint[i]);
  }
  libusb_free_config_descriptor(config);
  return 0;
}

uint32_t GetConfigurationInfo(Request& r) {
  libusb_config_descriptor* config = nullptr;
  const int result = libusb_get_active_config_descriptor(libusb_get_device(r.handle), &config);
  if (result == LIBUSB_ERROR_NOT_FOUND) return DriverRule_Output(r, ConfigurationInfo{});  // unconfigured: no pipes
  if (result != LIBUSB_SUCCESS) return SysErrorOf(result);
  const ConfigurationInfo info = Answers_ConfigurationInfo(*config);
  libusb_free_config_descriptor(config);
  return DriverRule_Output(r, info);
}

// A reset that keeps the device at its address brings no removal and no arrival: they are
// delivered here, so that the lifecycle moves on as after a re-enumeration. A device that did
// re-enumerate ("not found") brings its own events.
uint32_t CyclePort(Request& r) {
  const int result = libusb_reset_device(r.handle);
  if (result == LIBUSB_ERROR_NOT_FOUND) return 0;
  if (result != LIBUSB_SUCCESS) return SysErrorOf(result);
  Watcher_Cycled(r.view->device->path);
  return 0;
}

uint32_t BindPipe(Request& r) {
  const uint8_t address = r.input[0];
  bool found = false;
  uint8_t type = LIBUSB_TRANSFER_TYPE_BULK;
  const uint32_t error = ForEachEndpoint(r, [&](const libusb_config_descriptor&, const libusb_endpoint_descriptor& e) {
    if (e.bEndpointAddress != address || found) return;
    found = true;
    type = e.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
  });
  if (error) return error;
  // Only bulk and interrupt pipes carry the device's data.
  if (!found || (type != LIBUSB_TRANSFER_TYPE_BULK && type != LIBUSB_TRANSFER_TYPE_INTERRUPT))
    return SYS_ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(DeviceLock(r));
  r.view->bound = true;
  r.view->endpoint = address;
  r.view->transferType = type;
  return 0;
}

uint32_t Acquire(Request& r) {
  const int result = ClaimInterface(r.handle);
  std::lock_guard<std::mutex> lock(DeviceLock(r));
  if (result == LIBUSB_SUCCESS) r.view->device->acquired = true;
  return ErrorOrZero(result);
}

uint32_t Release(Request& r) {
  {
    std::lock_guard<std::mutex> lock(DeviceLock(r));
    r.view->device->acquired = false;
  }
  return ErrorOrZero(libusb_release_interface(r.handle, 0));
}

using Rule = DriverRule<Answer>;

// The answer to each code.
constexpr Rule kRules[] = {
    {IoctlGetDescriptor, GetDescriptor},
    {IoctlGetConfiguration, GetConfiguration},
    {IoctlSetConfiguration, SetConfiguration},
    {IoctlUnconfigure, Unconfigure},
    {IoctlVendorRequest, VendorRequest},
    {IoctlGetDeviceParameters, GetDeviceParameters},
    {IoctlSetDeviceParameters, SetDeviceParameters},
    {IoctlGetConfigurationInfo, GetConfigurationInfo},
    {IoctlCyclePort, CyclePort},
    {IoctlBindPipe, BindPipe},
    {IoctlAcquire, Acquire},
    {IoctlRelease, Release},
};

// ---- Transfers -------------------------------------------------------------------------------

// The seam's outcome of a finished transfer. Bytes that arrived before a timeout, a cancel or an
// unplug are delivered: no received byte is lost.
bool Outcome(const libusb_transfer& transfer, uint32_t* count) {
  *count = Answers_Count(transfer.actual_length, static_cast<uint32_t>(transfer.length));
  if (transfer.status == LIBUSB_TRANSFER_COMPLETED || *count != 0) return true;
  switch (transfer.status) {
    case LIBUSB_TRANSFER_CANCELLED: return FailWith(SYS_ERROR_OPERATION_ABORTED);
    case LIBUSB_TRANSFER_TIMED_OUT: return FailWith(SYS_ERROR_WAIT_TIMEOUT);
    case LIBUSB_TRANSFER_NO_DEVICE: return FailWith(SYS_ERROR_DEVICE_NOT_CONNECTED);
    default: return FailWith(SYS_ERROR_GEN_FAILURE);
  }
}

// One transfer on a pipe handle, waited for at most the request timeout and waitMs (0: no bound
// of its own). The caller's buffer is the transfer's: the call returns only once libusb has
// finished with it.
bool Transfer(SysHandle id, bool in, void* buffer, uint32_t size, uint32_t waitMs, uint32_t* count) {
  *count = 0;
  std::shared_ptr<UsbView> view = UsbDevices::Get().Find(id);
  if (!view) return false;
  UsbDevice& device = *view->device;
  std::unique_lock<std::mutex> lock(device.mutex);
  if (!UsbDevices::Live(*view)) return false;
  const uint32_t access = in ? SYS_ACCESS_READ : SYS_ACCESS_WRITE;
  if (!view->bound || ((view->endpoint & LIBUSB_ENDPOINT_IN) != 0) != in) return FailWith(SYS_ERROR_INVALID_PARAMETER);
  if (!(view->access & access)) return FailWith(SYS_ERROR_ACCESS_DENIED);
  libusb_transfer* transfer = libusb_alloc_transfer(0);
  if (!transfer) return FailWith(SYS_ERROR_NOT_ENOUGH_MEMORY);
  libusb_device_handle* handle = UsbDevices::BeginUse(device);
  auto* bytes = static_cast<unsigned char*>(buffer);
  const uint32_t timeoutMs = DriverRule_TransferWaitMs(device.parameters.timeoutMs, waitMs);
  if (view->transferType == LIBUSB_TRANSFER_TYPE_INTERRUPT)
    libusb_fill_interrupt_transfer(transfer, handle, view->endpoint, bytes, static_cast<int>(size), nullptr, nullptr,
                                   timeoutMs);
  else
    libusb_fill_bulk_transfer(transfer, handle, view->endpoint, bytes, static_cast<int>(size), nullptr, nullptr,
                              timeoutMs);
  const int submitted = SubmitAndWait(lock, *view, transfer);
  bool ok = false;
  if (submitted == LIBUSB_SUCCESS) {
    ok = Outcome(*transfer, count);
  } else {
    FailWith(submitted == LIBUSB_ERROR_NO_DEVICE ? uint32_t{SYS_ERROR_DEVICE_NOT_CONNECTED} : SysErrorOf(submitted));
  }
  const uint32_t error = Sys_LastErrorGet();
  libusb_free_transfer(transfer);
  UsbDevices::EndUse(lock, device);
  Sys_LastErrorSet(error);
  return ok;
}

}  // namespace

SysHandle Sys_DriverOpen(const WideChar* path, uint32_t access, uint32_t share) {
  (void)share;  // usbfs knows no sharing modes: views of one device never exclude each other
  return UsbDevices::Get().Open(path, access);
}

bool Sys_DriverControl(SysHandle id, uint32_t code, const void* input, uint32_t inputSize, void* output,
                       uint32_t outputSize, uint32_t* returned) {
  if (returned) *returned = 0;
  std::shared_ptr<UsbView> view = UsbDevices::Get().Find(id);
  if (!view) return false;
  UsbDevice& device = *view->device;
  std::unique_lock<std::mutex> lock(device.mutex);
  if (!UsbDevices::Live(*view)) return false;
  const Rule* rule = DriverRule_Find(kRules, code);
  if (!rule || view->bound || !DriverRequestFits(code, input, inputSize, output, outputSize))
    return FailWith(SYS_ERROR_INVALID_PARAMETER);
  Request request{view, UsbDevices::BeginUse(device), device.parameters.timeoutMs,
                  static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output), outputSize, 0};
  lock.unlock();
  const uint32_t error = rule->answer(request);
  lock.lock();
  UsbDevices::EndUse(lock, device);
  if (error) return FailWith(error);
  if (returned) *returned = request.returned;
  return true;
}

bool Sys_DriverRead(SysHandle id, void* buffer, uint32_t size, uint32_t waitMs, uint32_t* got) {
  uint32_t count = 0;
  if (!buffer && size) return FailWith(SYS_ERROR_INVALID_PARAMETER);
  const bool ok = Transfer(id, true, buffer, size, waitMs, &count);
  if (got) *got = count;
  return ok;
}

bool Sys_DriverWrite(SysHandle id, const void* bytes, uint32_t size, uint32_t* sent) {
  uint32_t count = 0;
  if (!bytes && size) return FailWith(SYS_ERROR_INVALID_PARAMETER);
  const bool ok = Transfer(id, false, const_cast<void*>(bytes), size, 0, &count);
  if (sent) *sent = count;
  return ok;
}

bool Sys_DriverCancel(SysHandle id) {
  std::shared_ptr<UsbView> view = UsbDevices::Get().Find(id);
  if (!view) return false;
  std::lock_guard<std::mutex> lock(view->device->mutex);
  for (libusb_transfer* transfer : view->inFlight) libusb_cancel_transfer(transfer);
  return true;
}

bool Sys_DriverClose(SysHandle id) { return UsbDevices::Get().Close(id); }
