// One simulated FTDI-like device and what the generic driver keeps for it. Plain data with a few
// operations; the bus (sim_bus.h) owns every device and guards all of them with its one lock.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "mirelsim.h"
#include "seam/driver_ioctl.h"
#include "sim/sim_fault.h"

namespace mirelsim {

enum : uint32_t {
  kPacketDataBytes = 62,     // data bytes per IN packet, after the two status bytes
  kDefaultLatencyMs = 16,    // the latency timer after every arrival
  kDefaultTimeoutMs = 5000,  // the driver's request timeout after every arrival
  kNoWriteLimit = 0xFFFFFFFFu,
  kSerialStringIndex = 3,
  kMaxSerialLength = 126,    // a string descriptor holds at most 126 UTF-16 units
};

// The test's settings and bookkeeping for one pipe, kept by endpoint address.
struct PipeControl {
  bool stalled = false;
  uint32_t pending = 0;  // transfers waiting on it right now
  FaultCounter faults;
};

struct SimDevice {
  // Identity.
  int id = 0;
  uint16_t vid = 0;
  uint16_t pid = 0;
  bool hasSerial = false;
  std::string serial;
  std::u16string path;

  // Presence on the bus.
  bool plugged = true;
  uint32_t generation = 0;   // counts departures; a handle opened in an older one is stale
  uint32_t returnToken = 0;  // a scheduled return after a port cycle is valid while it matches
  bool returning = false;    // a return after a port cycle is scheduled

  // What the driver and the device hold for one stay on the bus (ResetForArrival).
  uint8_t configuration = 0;
  bool acquired = false;
  DeviceParameters parameters{};
  uint32_t latencyMs = kDefaultLatencyMs;
  std::deque<std::vector<uint8_t>> toHost;  // IN packets, data bytes only
  std::vector<uint8_t> fromHost;            // bytes written by the host, not yet taken

  // The test's settings; they survive departures.
  bool loopback = false;
  bool pathUnreadable = false;
  uint32_t writeLimit = kNoWriteLimit;
  std::vector<PipeInfo> pipes;
  std::map<uint16_t, std::vector<uint8_t>> descriptorOverrides;  // key: type << 8 | index
  std::map<uint32_t, FaultCounter> ioctlFaults;
  std::map<uint8_t, PipeControl> pipeControls;

  // What happened since the device was added.
  std::vector<MirelSimVendorRequest> vendorLog;
  std::vector<uint32_t> controlLog;

  SimDevice(int id, uint16_t vid, uint16_t pid, const char* serial);

  // A device that re-enumerates starts unconfigured and unacquired, with empty buffers.
  void ResetForArrival();
  void SetSerial(const char* text);
  // Queues bytes for the host in packets of at most 62 data bytes.
  void QueueToHost(const uint8_t* bytes, size_t count);
  // The descriptor the device answers for type and index; false when it refuses the request.
  bool DescriptorAnswer(uint8_t type, uint8_t index, std::vector<uint8_t>* answer) const;
  const PipeInfo* FindPipe(uint8_t endpoint) const;
  // Carries out a vendor request (reset and purge, latency timer) and logs it.
  void PerformVendorRequest(uint8_t request, uint16_t value, uint16_t index);
};

// True when serial is absent or short enough for a string descriptor.
bool SerialFits(const char* serial);

}  // namespace mirelsim
