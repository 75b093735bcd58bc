// The control requests of the generic vendor driver, answered for the simulated devices. Like a
// real driver it checks each request first: a known code, on a handle not bound to a pipe, with
// an input of exactly its record's size and room for its output.
#include <algorithm>
#include <cstring>

#include "seam/driver_port.h"
#include "sim/sim_bus.h"

using namespace mirelsim;

namespace {

enum : uint32_t { kVendorRequestType = 2, kDeviceRecipient = 0, kMaxInterfaceEntries = 32 };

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

template <typename Record>
Record InputRecord(const Request& request) {
  Record record;
  std::memcpy(&record, request.input, sizeof record);
  return record;
}

template <typename Record>
uint32_t Output(Request& request, const Record& record) {
  std::memcpy(request.output, &record, sizeof record);
  request.returned = sizeof record;
  return 0;
}

uint32_t GetDescriptor(Request& r) {
  auto ask = InputRecord<DescriptorRequest>(r);
  std::vector<uint8_t> answer;
  if (!r.device.DescriptorAnswer(ask.descriptorType, ask.descriptorIndex, &answer)) return SYS_ERROR_GEN_FAILURE;
  r.returned = static_cast<uint32_t>(std::min<size_t>(answer.size(), r.outputSize));
  std::copy_n(answer.begin(), r.returned, r.output);
  return 0;
}

uint32_t GetConfiguration(Request& r) { return Output(r, r.device.configuration); }

// Offsets 0 and 2 name the configuration index and the number of interface entries that follow.
uint32_t SetConfiguration(Request& r) {
  auto ask = InputRecord<ConfigurationRequest>(r);
  if (ask.word0 != 0 || ask.word1 == 0 || ask.word1 > kMaxInterfaceEntries) return SYS_ERROR_INVALID_PARAMETER;
  r.device.configuration = 1;
  return 0;
}

uint32_t Unconfigure(Request& r) {
  r.device.configuration = 0;
  return 0;
}

uint32_t VendorRequest(Request& r) {
  auto ask = InputRecord<VendorRequestRecord>(r);
  // The device takes vendor requests addressed to itself and stalls anything else.
  if (ask.requestType != kVendorRequestType || ask.recipient != kDeviceRecipient) return SYS_ERROR_GEN_FAILURE;
  r.device.PerformVendorRequest(ask.request, ask.value, ask.index);
  r.bus.changed.notify_all();  // a read waiting for the latency timer re-reads it
  return 0;
}

uint32_t GetDeviceParameters(Request& r) { return Output(r, r.device.parameters); }

uint32_t SetDeviceParameters(Request& r) {
  r.device.parameters = InputRecord<DeviceParameters>(r);
  return 0;
}

uint32_t GetConfigurationInfo(Request& r) {
  ConfigurationInfo info{};
  if (r.device.configuration != 0) {
    info.firstWord = 1;  // one interface
    info.pipeCount = static_cast<uint32_t>(r.device.pipes.size());
    std::copy(r.device.pipes.begin(), r.device.pipes.end(), info.pipes);
  }
  return Output(r, info);
}

uint32_t CyclePort(Request& r) {
  r.bus.CyclePort(&r.device);
  return 0;
}

// Only the pipes of the active configuration can be bound.
uint32_t BindPipe(Request& r) {
  uint8_t endpoint = r.input[0];
  if (r.device.configuration == 0 || !r.device.FindPipe(endpoint)) return SYS_ERROR_INVALID_PARAMETER;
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

struct Rule {
  uint32_t code;
  uint32_t inputSize;
  uint32_t minOutputSize;
  Answer answer;
};

constexpr Rule kRules[] = {
    {IoctlGetDescriptor, sizeof(DescriptorRequest), 1, GetDescriptor},
    {IoctlGetConfiguration, 0, 1, GetConfiguration},
    {IoctlSetConfiguration, sizeof(ConfigurationRequest), 0, SetConfiguration},
    {IoctlUnconfigure, 0, 0, Unconfigure},
    {IoctlVendorRequest, sizeof(VendorRequestRecord), 0, VendorRequest},
    {IoctlGetDeviceParameters, 0, sizeof(DeviceParameters), GetDeviceParameters},
    {IoctlSetDeviceParameters, sizeof(DeviceParameters), 0, SetDeviceParameters},
    {IoctlGetConfigurationInfo, 0, sizeof(ConfigurationInfo), GetConfigurationInfo},
    {IoctlCyclePort, 0, 0, CyclePort},
    {IoctlBindPipe, 1, 0, BindPipe},
    {IoctlAcquire, 0, 0, Acquire},
    {IoctlRelease, 0, 0, Release},
};

const Rule* FindRule(uint32_t code) {
  for (const Rule& rule : kRules)
    if (rule.code == code) return &rule;
  return nullptr;
}

bool WellFormed(const Rule* rule, const SimHandle& handle, const void* input, uint32_t inputSize,
                const void* output, uint32_t outputSize) {
  return rule && !handle.bound && inputSize == rule->inputSize && outputSize >= rule->minOutputSize &&
         (input || inputSize == 0) && (output || outputSize == 0);
}

}  // namespace

bool Sys_DriverControl(SysHandle id, uint32_t code, const void* input, uint32_t inputSize, void* output,
                       uint32_t outputSize, uint32_t* returned) {
  if (returned) *returned = 0;
  SimBus& bus = SimBus::Get();
  std::lock_guard<std::mutex> lock(bus.mutex);
  std::shared_ptr<SimHandle> handle = bus.LiveHandle(id);
  if (!handle) return false;
  SimDevice& device = *handle->device;
  device.controlLog.push_back(code);
  const Rule* rule = FindRule(code);
  if (!WellFormed(rule, *handle, input, inputSize, output, outputSize)) return Fail(SYS_ERROR_INVALID_PARAMETER);
  auto fault = device.ioctlFaults.find(code);
  if (fault != device.ioctlFaults.end() && fault->second.Take()) return Fail(SYS_ERROR_GEN_FAILURE);
  Request request{bus, *handle, device, static_cast<const uint8_t*>(input), static_cast<uint8_t*>(output),
                  outputSize, 0};
  if (uint32_t error = rule->answer(request)) return Fail(error);
  if (returned) *returned = request.returned;
  return true;
}
