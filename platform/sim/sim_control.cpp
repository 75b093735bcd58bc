// SPDX-License-Identifier: MIT
// The control requests of the generic vendor driver, answered for the simulated devices. Like a
// real driver it checks each request first: a known code, on a handle not bound to a pipe, with
// an input of exactly its record's size and room for its output.
#include <algorithm>
#include <cstring>

#include "seam/driver_port.h"
#include "seam/driver_rules.h"
#include "sim/sim_bus.h"

using namespace mirelsim;

namespace {

enum : uint32_t { kVendorRequestType = 2, kDeviceRecipient = 0, kMaxInterfaceEntries = 32 };
enum : uint8_t { kStandardToDevice = 0x00, kStandardToHost = 0x80, kVendorToDevice = 0x40, kVendorToHost = 0xC0 };
constexpr uint32_t kMaxDataStage = 0xFFFF;
enum : uint8_t { kGetDescriptorRequest = 6, kGetConfigurationRequest = 8, kSetConfigurationRequest = 9 };

struct Request {
  SimBus& bus;
  SimHandle& handle;
  SimDevice& device;
  const uint8_t* input;
  uint8_t* output;
  uint32_t outputSize;
  uint32_t returned;
};

// Each answer returns 0, or the error the request fails with.
using Answer = uint32_t (*)(Request&);

// Passes one control transfer to the device; a stall fails the request.
uint32_t DeviceControl(Request& r, SetupPacket setup, std::vector<uint8_t>* answer) {
  return r.device.model.Control(setup, nullptr, answer) ? 0u : uint32_t{SYS_ERROR_GEN_FAILURE};
}

uint32_t SetDeviceConfiguration(Request& r, uint8_t value) {
  std::vector<uint8_t> none;
  return DeviceControl(r, SetupPacket{kStandardToDevice, kSetConfigurationRequest, value, 0, 0}, &none);
}

// The driver asks only for the device descriptor and strings; it passes the answer on as it is.
uint32_t GetDescriptor(Request& r) {
  auto ask = DriverRule_InputRecord<DescriptorRequest>(r);
  if (ask.descriptorType != kDescriptorDevice && ask.descriptorType != kDescriptorString) return SYS_ERROR_GEN_FAILURE;
  std::vector<uint8_t> answer;
  const uint16_t length = static_cast<uint16_t>(std::min<uint32_t>(r.outputSize, 0xFFFF));
  const uint16_t value = static_cast<uint16_t>(ask.descriptorType << 8 | ask.descriptorIndex);
  if (uint32_t error = DeviceControl(r, SetupPacket{kStandardToHost, kGetDescriptorRequest, value, 0, length}, &answer))
    return error;
  r.returned = static_cast<uint32_t>(answer.size());
  std::copy(answer.begin(), answer.end(), r.output);
  return 0;
}

uint32_t GetConfiguration(Request& r) {
  std::vector<uint8_t> answer;
  if (uint32_t error = DeviceControl(r, SetupPacket{kStandardToHost, kGetConfigurationRequest, 0, 0, 1}, &answer))
    return error;
  return DriverRule_Output(r, answer.empty() ? uint8_t{0} : answer[0]);
}

// Offsets 0 and 2 name the configuration index and the number of interface entries that follow.
uint32_t SetConfiguration(Request& r) {
  auto ask = DriverRule_InputRecord<ConfigurationRequest>(r);
  if (ask.word0 != 0 || ask.word1 == 0 || ask.word1 > kMaxInterfaceEntries) return SYS_ERROR_INVALID_PARAMETER;
  return SetDeviceConfiguration(r, 1);
}

uint32_t Unconfigure(Request& r) { return SetDeviceConfiguration(r, 0); }

uint32_t VendorRequest(Request& r) {
  auto ask = DriverRule_InputRecord<VendorRequestRecord>(r);
  // The driver sends only vendor requests addressed to the device.
  if (ask.requestType != kVendorRequestType || ask.recipient != kDeviceRecipient) return SYS_ERROR_GEN_FAILURE;
  const bool toHost = (ask.requestFlags & VendorRequestDataToHost) != 0;
  const uint16_t length = toHost ? static_cast<uint16_t>(std::min(r.outputSize, kMaxDataStage)) : uint16_t{0};
  std::vector<uint8_t> answer;
  const SetupPacket setup{toHost ? kVendorToHost : kVendorToDevice, ask.request, ask.value, ask.index, length};
  if (uint32_t error = DeviceControl(r, setup, &answer)) return error;
  std::copy(answer.begin(), answer.end(), r.output);
  r.returned = static_cast<uint32_t>(answer.size());
  SimBus::Wake(r.device);  // a read waiting for the latency timer re-reads it
  return 0;
}

uint32_t GetDeviceParameters(Request& r) { return DriverRule_Output(r, r.device.parameters); }

uint32_t SetDeviceParameters(Request& r) {
  r.device.parameters = DriverRule_InputRecord<DeviceParameters>(r);
  return 0;
}

uint32_t GetConfigurationInfo(Request& r) {
  ConfigurationInfo info{};
  const DeviceModel& model = r.device.model;
  if (model.configuration != 0) {
    info.firstWord = 1;  // one interface
    info.pipeCount = static_cast<uint32_t>(model.pipes.size());
    std::copy(model.pipes.begin(), model.pipes.end(), info.pipes);
  }
  return DriverRule_Output(r, info);
}

uint32_t CyclePort(Request& r) {
  r.bus.CyclePort(&r.device);
  return 0;
}

// Only the pipes of the active configuration can be bound.
uint32_t BindPipe(Request& r) {
  uint8_t endpoint = r.input[0];
  if (r.device.model.configuration == 0 || !r.device.model.FindPipe(endpoint)) return SYS_ERROR_INVALID_PARAMETER;
  r.handle.bound = true;
  r.handle.endpoint = endpoint;
  return 0;
}

uint32_t Acquire(Request& r) {
  r.device.acquired = true;
  return 0;
}

uint32_t Release(Request& r) {
  r.device.acquired = false;
  return 0;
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

bool WellFormed(const Rule* rule, const SimHandle& handle, uint32_t code, const void* input, uint32_t inputSize,
                const void* output, uint32_t outputSize) {
  return rule && !handle.bound && DriverRequestFits(code, input, inputSize, output, outputSize);
}

}  // namespace

bool Sys_DriverControl(SysHandle id, uint32_t code, const void* input, uint32_t inputSize, void* output,
                       uint32_t outputSize, uint32_t* returned) {
  if (returned) *returned = 0;
  SimBus& bus = SimBus::Get();
  std::shared_ptr<SimHandle> handle = bus.FindHandle(id);
  if (!handle) return Fail(SYS_ERROR_INVALID_HANDLE);
  SimDevice& device = *handle->device;
  std::lock_guard<std::mutex> lock(device.mutex);
  if (handle->closed) return Fail(SYS_ERROR_INVALID_HANDLE);  // closed since it was looked up
  if (!SimBus::Current(*handle)) return false;
  device.controlLog.push_back(code);
  const Rule* rule = DriverRule_Find(kRules, code);
  if (!WellFormed(rule, *handle, code, input, inputSize, output, outputSize)) return Fail(SYS_ERROR_INVALID_PARAMETER);
  auto fault = device.ioctlFaults.find(code);
  if (fault != device.ioctlFaults.end() && fault->second.Take()) return Fail(SYS_ERROR_GEN_FAILURE);
  Request request{bus, *handle, device, static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output),
                  outputSize, 0};
  if (uint32_t error = rule->answer(request)) return Fail(error);
  if (returned) *returned = request.returned;
  return true;
}
