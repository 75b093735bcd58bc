// SPDX-License-Identifier: MIT
// The control calls of MirelSim-driver.dll, run on the device host's simulated bus. A device
// belongs to the session that added it and is unplugged when that session ends, so that every
// test program starts on a bus of its own devices.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "device_host.h"
#include "mirelsim.h"
#include "sim/sim_events.h"
#include "sim_call.h"

namespace {

// Guards owners. It is held only around accesses to the map, never while the bus is called or a
// delivery is awaited.
std::mutex ownersMutex;
// An entry stays when SimCall::Unplug takes its device off the bus, since SimCall::Plug may name
// the same id again; it goes only when the session ends.
std::map<int, unsigned> owners;  // device id -> session

// A plug or unplug answers once the driver has its event; the client then waits for the system
// (and tells when that did not come, whatever held it up).
int32_t Delivered(int32_t answer) {
  // The wait holds up the thread that fetches the driver's messages. Delivery can still go on,
  // because host_events.cpp runs it on its own thread and control handle.
  constexpr uint32_t kDeliveryMs = 10000;
  // The bus call has already run here, as it is the argument of Delivered. A timeout leaves its
  // answer unchanged.
  HostEvents_AwaitDelivered(kDeliveryMs);
  return answer;
}

// The call's input bytes as text, or null when the call has none.
const char* TextOf(const std::string& text, uint32_t present) { return present ? text.c_str() : nullptr; }

// Returns the bus's answer, or -1 for a call it does not know or refuses. Bytes for the client go
// to *out, at most room of them; *value is written by Settled alone.
int32_t Serve(unsigned session, const SimCallArgs& args, const uint8_t* bytes, uint32_t size, uint32_t room,
              std::vector<uint8_t>* out, uint32_t* value) {
  const int id = args.id;
  // The text ends at the first NUL or at size, so the input needs no terminator: the four bytes A,
  // B, NUL, C give "AB".
  const std::string text(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
  // Output of up to `capacity` records, cut to the room the caller gave.
  auto records = [&](uint32_t capacity, size_t recordSize) {
    // Only whole records fit: a capacity of 10 records of 4 bytes in a room of 18 gives 18 / 4 = 4
    // records, so 16 zeroed bytes.
    out->resize(std::min<size_t>(capacity, room / recordSize) * recordSize);
    return static_cast<uint32_t>(out->size() / recordSize);
  };
  switch (args.call) {
    case SimCall::AddDevice: {
      const int added = MirelSim_AddDevice(static_cast<uint16_t>(args.a), static_cast<uint16_t>(args.b),
                                           TextOf(text, args.c));
      {
        std::lock_guard<std::mutex> lock(ownersMutex);
        // Only a positive id is a device; any other answer reaches the client as 0 and gets no
        // owner.
        if (added > 0) owners[added] = session;
      }
      return Delivered(added > 0 ? added : 0);
    }
    case SimCall::Unplug:
      return Delivered(MirelSim_Unplug(id));
    case SimCall::Plug:
      return Delivered(MirelSim_Plug(id));
    case SimCall::InterfacePath: {
      out->resize(std::min(args.a, room));
      return static_cast<int32_t>(
          MirelSim_InterfacePath(id, reinterpret_cast<char*>(out->data()), static_cast<uint32_t>(out->size())));
    }
    case SimCall::SetSerial:
      // args.c tells a missing text (null) from an empty one, which the bytes alone cannot.
      return MirelSim_SetSerial(id, TextOf(text, args.c));
    case SimCall::SetLoopback:
      return MirelSim_SetLoopback(id, static_cast<int>(args.a));
    case SimCall::SetSilent:
      return MirelSim_SetSilent(id, static_cast<int>(args.a));
    case SimCall::SetProduct:
      return MirelSim_SetProduct(id, TextOf(text, args.c));
    case SimCall::SetModemStatus:
      return MirelSim_SetModemStatus(id, static_cast<uint8_t>(args.a), static_cast<uint8_t>(args.b));
    case SimCall::ModemControl:
      return MirelSim_ModemControl(id);
    case SimCall::Send:
      return MirelSim_Send(id, bytes, size);
    case SimCall::Received: {
      if (!args.b) return static_cast<int32_t>(MirelSim_Received(id, nullptr, 0));
      const uint32_t taken = MirelSim_Received(id, out->data(), records(args.a, 1));
      out->resize(taken);
      return static_cast<int32_t>(taken);
    }
    case SimCall::VendorRequests: {
      // Taken in a statement of its own, because records() resizes the vector and out->data() must
      // be read after that.
      const uint32_t count = records(args.a, sizeof(MirelSimVendorRequest));
      return static_cast<int32_t>(
          MirelSim_VendorRequests(id, reinterpret_cast<MirelSimVendorRequest*>(out->data()), count));
    }
    case SimCall::ControlLog: {
      const uint32_t count = records(args.a, sizeof(uint32_t));
      return static_cast<int32_t>(MirelSim_ControlLog(id, reinterpret_cast<uint32_t*>(out->data()), count));
    }
    case SimCall::DriverTimeout:
      return static_cast<int32_t>(MirelSim_DriverTimeout(id));
    case SimCall::Configuration:
      return MirelSim_Configuration(id);
    case SimCall::SetConfiguration:
      return MirelSim_SetConfiguration(id, static_cast<uint8_t>(args.a));
    case SimCall::IsAcquired:
      return MirelSim_IsAcquired(id);
    case SimCall::OpenHandles:
      return static_cast<int32_t>(MirelSim_OpenHandles(id));
    case SimCall::PendingTransfers:
      return static_cast<int32_t>(MirelSim_PendingTransfers(id, static_cast<uint8_t>(args.a)));
    case SimCall::SetPipes:
      // Multiplied in 64 bits, so that a huge count cannot wrap past the check: 0x20000000 records
      // of 8 bytes would come to 0 in 32 bits.
      if (static_cast<uint64_t>(args.a) * sizeof(MirelSimPipe) > size) return -1;
      return MirelSim_SetPipes(id, args.a ? reinterpret_cast<const MirelSimPipe*>(bytes) : nullptr, args.a);
    case SimCall::SetDescriptor:
      return MirelSim_SetDescriptor(id, static_cast<uint8_t>(args.a), static_cast<uint8_t>(args.b),
                                    args.c ? bytes : nullptr, size);
    case SimCall::StallPipe:
      return MirelSim_StallPipe(id, static_cast<uint8_t>(args.a), static_cast<int>(args.b));
    case SimCall::SetWriteLimit:
      return MirelSim_SetWriteLimit(id, args.a);
    case SimCall::SetPacing:
      return MirelSim_SetPacing(id, static_cast<int>(args.a));
    case SimCall::FailIoctl:
      return MirelSim_FailIoctl(id, args.a, static_cast<int>(args.b));
    case SimCall::FailTransfer:
      return MirelSim_FailTransfer(id, static_cast<uint8_t>(args.a), static_cast<int>(args.b));
    case SimCall::Settled:
      *value = static_cast<uint32_t>(mirelsim::SimEvents_Activity());
      // The activity count is read before these checks, so an event arriving meanwhile makes the
      // reported value older than the counter, never newer. A driver that cannot be asked (-1)
      // counts as not settled.
      return MirelSim_WaitSettled(0) == 0 && DriverPnpPending() == 0 ? 0 : -1;
  }
  return -1;
}

}  // namespace

void SimCalls_Serve(unsigned session, const uint8_t* input, uint32_t inputSize, uint32_t room,
                    std::vector<uint8_t>* answer) {
  SimCallResult result{-1, 0};
  std::vector<uint8_t> out;
  // Keeps the unsigned subtractions below from wrapping: a room of 4 less an 8-byte result would
  // become 4294967292. Input that fails the check is answered with -1.
  if (inputSize >= sizeof(SimCallArgs) && room >= sizeof result) {
    SimCallArgs args;
    // Copied out, since the input bytes need not be aligned for SimCallArgs.
    std::memcpy(&args, input, sizeof args);
    result.result = Serve(session, args, input + sizeof args, inputSize - sizeof args,
                          room - static_cast<uint32_t>(sizeof result), &out, &result.value);
  }
  answer->resize(sizeof result);
  std::memcpy(answer->data(), &result, sizeof result);
  answer->insert(answer->end(), out.begin(), out.end());
}

// Collects the session's devices under the lock and unplugs them after it, without waiting for
// delivery as SimCall::Unplug does.
void SimCalls_SessionEnded(unsigned session) {
  std::vector<int> devices;
  {
    std::lock_guard<std::mutex> lock(ownersMutex);
    for (auto entry = owners.begin(); entry != owners.end();) {
      if (entry->second == session) {
        devices.push_back(entry->first);
        // erase returns the next entry, so only the other branch advances.
        entry = owners.erase(entry);
      } else {
        ++entry;
      }
    }
  }
  for (int id : devices) MirelSim_Unplug(id);
}
