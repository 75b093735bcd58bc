// SPDX-License-Identifier: MIT
// The entries of mirelsim.h that only reach the device model, the same on every front.
#include "sim/model/model_control.h"

using namespace mirelsim;

namespace {

// Runs f(model, plugged) on the device and returns its result, or `unknown` for an unknown id.
template <typename T, typename F>
T OnModel(int id, T unknown, F f) {
  // The visit never runs for an unknown id, so this starting value is then what the caller gets.
  T result = unknown;
  ModelControl_WithModel(id, [&](DeviceModel& model, bool plugged) {
    result = f(model, plugged);
    // False leaves the waiting transfers asleep, so f must not make a change they wait for.
    return false;
  });
  return result;
}

// Runs change(model) and wakes waiting transfers: 0, or -1 for an unknown id.
template <typename F>
int ChangeModel(int id, F change) {
  const bool known = ModelControl_WithModel(id, [&](DeviceModel& model, bool) {
    change(model);
    return true;
  });
  // The result says only that the device was found; whatever change() returns is dropped.
  return known ? 0 : -1;
}

}  // namespace

int MirelSim_SetSerial(int id, const char* serial) {
  if (!SerialFits(serial)) return -1;
  // Only the pointer is captured, which is enough because the change runs before this call
  // returns.
  return ChangeModel(id, [=](DeviceModel& model) { model.SetSerial(serial); });
}

int MirelSim_SetProduct(int id, const char* product) {
  if (!SerialFits(product)) return -1;
  return ChangeModel(id, [=](DeviceModel& model) { model.SetProduct(product); });
}

int MirelSim_SetModemStatus(int id, uint8_t modemStatus, uint8_t lineStatus) {
  // Both bytes change under one hold of the device's lock, followed by a single wake.
  return ChangeModel(id, [=](DeviceModel& model) {
    model.modemBits = modemStatus;
    model.lineBits = lineStatus;
  });
}

int MirelSim_ModemControl(int id) {
  return OnModel(id, -1, [](DeviceModel& model, bool) {
    // DTR and break on with RTS off give 1 | 4 = 5; results stay within 0 to 7, so -1 is free for
    // an unknown id.
    return (model.dtr ? 1 : 0) | (model.rts ? 2 : 0) | (model.breakOn ? 4 : 0);
  });
}

int MirelSim_SetLoopback(int id, int on) {
  return ChangeModel(id, [=](DeviceModel& model) { model.loopback = on != 0; });
}

int MirelSim_SetSilent(int id, int on) {
  return ChangeModel(id, [=](DeviceModel& model) { model.silent = on != 0; });
}

int MirelSim_Send(int id, const void* bytes, uint32_t count) {
  if (!bytes && count) return -1;
  // Stays -1 for an unknown id and for an unplugged device alike. ChangeModel would not do here,
  // as it reports 0 for any known id, plugged or not.
  int result = -1;
  ModelControl_WithModel(id, [&](DeviceModel& model, bool plugged) {
    if (!plugged) return false;
    model.QueueToHost(static_cast<const uint8_t*>(bytes), count);
    result = 0;
    return true;
  });
  return result;
}

uint32_t MirelSim_Received(int id, void* buffer, uint32_t capacity) {
  return OnModel(id, 0u, [=](DeviceModel& model, bool) {
    return model.TakeReceived(static_cast<uint8_t*>(buffer), capacity);
  });
}

uint32_t MirelSim_VendorRequests(int id, MirelSimVendorRequest* records, uint32_t capacity) {
  // With 5 records logged and a capacity of 2, two are copied and 5 is returned; null records just
  // ask for the length. An unknown id gives 0, as an empty log does.
  return OnModel(id, 0u, [=](DeviceModel& model, bool) { return CopyLog(model.vendorLog(), records, capacity); });
}

int MirelSim_Configuration(int id) {
  return OnModel(id, -1, [](DeviceModel& model, bool) { return static_cast<int>(model.configuration); });
}

int MirelSim_SetConfiguration(int id, uint8_t value) {
  return ChangeModel(id, [=](DeviceModel& model) { model.configuration = value; });
}

int MirelSim_SetPipes(int id, const MirelSimPipe* pipes, uint32_t count) {
  // A count of 0 passes even with null pipes.
  if (count > ConfigurationInfoMaxPipes || (!pipes && count)) return -1;
  return ChangeModel(id, [=](DeviceModel& model) { model.SetPipes(pipes, count); });
}

int MirelSim_SetDescriptor(int id, uint8_t type, uint8_t index, const void* bytes, uint32_t length) {
  if (length > DescriptorBufferSize) return -1;
  return ChangeModel(id, [=](DeviceModel& model) {
    model.OverrideDescriptor(type, index, static_cast<const uint8_t*>(bytes), length);
  });
}

int MirelSim_StallPipe(int id, uint8_t endpoint, int on) {
  return ChangeModel(id, [=](DeviceModel& model) { model.Endpoint(endpoint).stalled = on != 0; });
}

int MirelSim_SetWriteLimit(int id, uint32_t maxBytesPerWrite) {
  return ChangeModel(id, [=](DeviceModel& model) { model.writeLimit = maxBytesPerWrite; });
}

int MirelSim_SetPacing(int id, int on) {
  // The clock is read inside the change, under the device's lock, so time spent waiting for the
  // lock is not counted.
  return ChangeModel(id, [=](DeviceModel& model) { model.SetPaced(on != 0, Clock::now()); });
}

int MirelSim_FailTransfer(int id, uint8_t endpoint, int times) {
  // -1 and 0 pass, -2 is refused before the device is looked up.
  if (!ValidTimes(times)) return -1;
  // The count replaces what was left: 3 set over a remaining 2 gives 3, not 5, and 0 clears it.
  return ChangeModel(id, [=](DeviceModel& model) { model.Endpoint(endpoint).faults.remaining = times; });
}
