// SPDX-License-Identifier: MIT
// The Mirel device at the USB level, as every front of the simulated devices shows it: its
// descriptors, its control requests (the standard ones and FTDI's vendor requests), its two bulk
// endpoints, the IN packets with their two status bytes, the latency timer, loopback, and what it
// received from the host.
//
// Fronts put it on a "bus": the generic-driver emulation of the simulated bus (platform/sim), the
// usbfs emulation on umockdev (platform/sim/usbfs). A front owns its devices and guards each with
// a lock of its own: DeviceModel has none, and never blocks or calls out. A front that waits for
// the device (an IN transfer waiting for data or for the latency timer) asks InReady when to look
// again, and re-checks after every call that changes what the device holds.
//
// Extending it: device behaviour goes here, never into a front. A line that paces the bytes, the
// modem lines, break, event characters, the bit modes or a richer purge change what ReceiveOut,
// Control, InReady and FillIn do; the fronts carry the result unchanged.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "mirelsim.h"
#include "seam/driver_ioctl.h"
#include "sim/model/paced_line.h"
#include "sim/sim_fault.h"

namespace mirelsim {

using Clock = std::chrono::steady_clock;

enum : uint32_t {
  kStatusByteCount = 2,      // every IN packet begins with the modem and the line status
  kDefaultLatencyMs = 16,    // the latency timer after every bus reset
  kNoWriteLimit = 0xFFFFFFFFu,
  kSerialStringIndex = 3,
  kMaxSerialLength = 126,    // a string descriptor holds at most 126 UTF-16 units
  kDefaultPacketSize = 64,   // full-speed bulk endpoints
  kProductStringIndex = 2,
  kEepromWords = 128,        // the EEPROM: 16-bit words at indices 0 to 127
};

// The bit modes of request 11 (the high byte of its value) that the device has; it stalls any
// other.
enum : uint8_t {
  kBitModeReset = 0x00,        // the pins are the UART's
  kBitModeAsyncBitBang = 0x01,  // OUT bytes drive the data bus pins that the mask makes outputs
  kBitModeSyncBitBang = 0x04,   // the same, and each OUT byte sends the host the pins read before it
  kBitModeCbusBitBang = 0x20,   // the mask's high nibble makes CBUS pins outputs, its low nibble drives them
};

enum : uint8_t {
  kDescriptorDevice = 1,
  kDescriptorConfiguration = 2,
  kDescriptorString = 3,
  kEndpointDirectionIn = 0x80,
};

// The eight bytes that begin every control transfer.
struct SetupPacket {
  uint8_t requestType;  // bit 7: device to host; bits 5-6: 0 standard, 2 vendor
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint16_t length;      // bytes of the data stage
};

// The test's settings for one endpoint, kept by address.
struct EndpointControl {
  bool stalled = false;  // the endpoint answers nothing (NAK) until released: transfers wait
  FaultCounter faults;   // the next transfers end with an error handshake
};

class DeviceModel {
 public:
  DeviceModel(uint16_t vid, uint16_t pid, const char* serial);

  // ---- Identity and descriptors --------------------------------------------------------------
  uint16_t vid() const { return vid_; }
  uint16_t pid() const { return pid_; }
  bool hasSerial() const { return hasSerial_; }
  const std::string& serial() const { return serial_; }
  void SetSerial(const char* text);  // null: no serial-number string
  // null: no product string (the default; the device descriptor then names none)
  void SetProduct(const char* text);
  // The descriptor of that type and index as the device sends it (a test's override first);
  // false when the device stalls the request.
  bool Descriptor(uint8_t type, uint8_t index, std::vector<uint8_t>* answer) const;
  // The device descriptor followed by the configuration descriptor with its interface and
  // endpoints: what a USB host caches at enumeration (sysfs "descriptors").
  std::vector<uint8_t> DescriptorSet() const;
  // Replaces the answer to one descriptor request (bytes null: the device's own again).
  void OverrideDescriptor(uint8_t type, uint8_t index, const uint8_t* bytes, uint32_t length);

  // ---- Control transfers ---------------------------------------------------------------------
  // One control transfer; outData holds setup.length bytes for a host-to-device request. *inData
  // receives the data stage of a device-to-host request (at most setup.length bytes). False when
  // the device stalls it. FTDI's vendor requests carry all in value and index; requests 12 (the
  // pins) and 0x90 (an EEPROM word) answer to the host, every other one goes to the device.
  bool Control(const SetupPacket& setup, const uint8_t* outData, std::vector<uint8_t>* inData);
  FaultCounter vendorStalls;  // the device stalls the next vendor requests (a test's fault)

  // ---- Configuration and endpoints -----------------------------------------------------------
  uint8_t configuration = 0;  // 0 unconfigured; a test may set any value
  // The endpoints of configuration 1, as pipes: type, maximum packet size, address. The maximum
  // transfer size is what a driver reports for the pipe; the device itself knows none.
  std::vector<PipeInfo> pipes;
  const PipeInfo* FindPipe(uint8_t endpoint) const;
  // Replaces the pipes with the test's (at most ConfigurationInfoMaxPipes).
  void SetPipes(const MirelSimPipe* pipes, uint32_t count);
  EndpointControl& Endpoint(uint8_t address) { return endpoints_[address]; }

  // ---- Bulk data -----------------------------------------------------------------------------
  // In a bit-bang mode the OUT bytes go to the pins at once, paced or not (see Pins).
  // Unpaced (the default), bytes cross the device at once: an OUT transfer is taken whole and, in
  // loopback, is at once ready to go back. Paced, they cross a serial line at the rate and in the
  // format the host set (paced_line.h): OUT packets are taken only while the transmit buffer has
  // room, IN packets leave when 62 data bytes wait or the latency timer ran out, and a receive
  // buffer that overflows loses bytes and reports the overrun in the line status.
  bool paced() const { return paced_; }
  // Switching off hands every byte on the line to the unpaced path at once.
  void SetPaced(bool on, Clock::time_point now);

  // Whether the device takes the next OUT packet of a transfer with `bytesLeft` bytes still to
  // go now; when not, *wakeAt as for InReady. Unpaced it waits only while the endpoint is stalled.
  bool OutReady(uint8_t endpoint, Clock::time_point now, Clock::time_point* wakeAt, uint32_t bytesLeft = 1);
  // Takes bytes of an OUT transfer and returns how many: unpaced at most writeLimit of them at
  // once; paced the packets (of the endpoint's packet size, the last one may be short) that the
  // transmit buffer has room for, at least one when OutReady said so. The caller limits a paced
  // transfer to writeLimit.
  uint32_t ReceiveOut(uint8_t endpoint, const uint8_t* bytes, uint32_t count, Clock::time_point now);
  // Whether an IN transfer that began at `start` is answered now; when not, *wakeAt is when to
  // ask again (time_point::max(): only after a change). Unpaced the device answers at once when
  // it has bytes for the host, else with its status alone once its latency timer has run; a
  // silent device never with its status alone.
  bool InReady(uint8_t endpoint, Clock::time_point start, Clock::time_point now, Clock::time_point* wakeAt);
  // Fills one IN transfer of at most size bytes the way USB delivers it: packets of the
  // endpoint's maximum packet size, each with the two status bytes first, until a short packet
  // (the device ran out of bytes: at worst a packet of status alone) or the buffer is full. A
  // buffer that ends within a packet cuts it, and the bytes cut off stay for the next transfer.
  // Paced, only full packets leave before the latency timer of a transfer begun at `start` ran.
  uint32_t FillIn(uint8_t endpoint, uint8_t* out, uint32_t size, Clock::time_point start = Clock::time_point::min(),
                  Clock::time_point now = Clock::time_point::min());
  // An IN transfer of `size` bytes begins or ends waiting on the endpoint (answered, cancelled,
  // or its device gone); a front tells each one. Paced, the device hands the waiting transfers
  // its packets as they fill, as USB does: its receive buffer overflows only when none has room
  // left, however late the front looks at them.
  void InTransferWaits(uint8_t endpoint, uint32_t size, Clock::time_point now);
  void InTransferEnds(uint8_t endpoint, uint32_t size, Clock::time_point now);
  // The two status bytes the device puts in front of every IN packet.
  void StatusBytes(uint8_t out[kStatusByteCount]) const;

  // The device sends these bytes to the host (paced: the far end of the line sends them).
  void QueueToHost(const uint8_t* bytes, size_t count);
  // Takes up to capacity of the bytes received from the host (buffer null: only counts them).
  uint32_t TakeReceived(uint8_t* buffer, uint32_t capacity);
  bool loopback = false;  // OUT bytes come back on the IN endpoint instead of being received
  bool silent = false;    // an IN transfer waits while there are no data bytes for the host
  uint32_t writeLimit = kNoWriteLimit;
  uint32_t latencyMs = kDefaultLatencyMs;

  // ---- Modem and line status ------------------------------------------------------------------
  // The modem control lines the host drives (request 1), raised after every bus reset, and the
  // break (request 4, bit 14). In loopback they come back in the status bytes: DTR as DSR, RTS as
  // CTS, break as the line's break bit.
  bool dtr = true;
  bool rts = true;
  bool breakOn = false;
  // The event and error characters as the host set them (requests 6 and 7): the character in the
  // low byte, enabled in bit 8.
  uint16_t eventChar = 0;
  uint16_t errorChar = 0;
  // The status bits the test sets (MirelSim_SetModemStatus): modem bits 4 to 7 (CTS, DSR, RI,
  // DCD; outside loopback they are the modem status, in loopback CTS and DSR follow the lines)
  // and line bits 1 to 4 (overrun, parity, framing, break). They survive bus resets.
  uint8_t modemBits = 0x30;
  uint8_t lineBits = 0;

  // ---- Bit mode and EEPROM --------------------------------------------------------------------
  // The data bus pins D0 to D7 are the UART's TXD, RXD, RTS#, CTS#, DTR#, DSR#, DCD#, RI#. Each
  // reads the level the device drives on it, or else the level from outside: the far end's
  // modem lines on CTS#, DSR#, DCD# and RI# (modemBits, active low), the idle line on RXD, the
  // pull-ups elsewhere; in loopback the plug wires TXD to RXD, RTS# to CTS# and DTR# to DSR#.
  // The device drives TXD (low in a break), RTS# and DTR# in the reset mode, and the pins the
  // mask makes outputs with the last byte the host wrote in the two bit-bang modes. In the CBUS
  // mode request 12 reads the four CBUS pins instead (low nibble; pulled up unless driven).
  // Request 12 answers Pins(); every bus reset brings the reset mode back.
  uint8_t bitMode() const { return bitMode_; }
  uint8_t Pins() const;
  // The word at an index below kEepromWords. The EEPROM reads 0xFFFF when erased (as it comes),
  // and keeps its words across bus resets and unplugging.
  uint16_t EepromWord(uint8_t index) const { return eeprom_[index]; }

  // Every vendor request the device performed, oldest first.
  const std::vector<MirelSimVendorRequest>& vendorLog() const { return vendorLog_; }

  // ---- Bus events ----------------------------------------------------------------------------
  // A bus reset (the device arrives again): unconfigured, the default latency, empty buffers.
  // The test's settings (serial, descriptors, pipes, loopback, faults) stay.
  void BusReset();

 private:
  // Performs one vendor request; a request to the host answers in *inData. False: a stall.
  bool PerformVendorRequest(const SetupPacket& setup, std::vector<uint8_t>* inData);
  bool SetBitMode(uint16_t value);
  bool BitBanging() const { return bitMode_ == kBitModeAsyncBitBang || bitMode_ == kBitModeSyncBitBang; }
  // Whether the bytes cross the paced line: the bit-bang modes put them on the pins at once.
  bool LinePaced() const { return paced_ && !BitBanging(); }
  bool StandardRequest(const SetupPacket& setup, bool toHost, std::vector<uint8_t>* inData);
  // The data bytes an IN transfer of `size` bytes holds: each packet begins with the status.
  uint32_t DataRoom(uint8_t endpoint, uint32_t size) const;
  void SetWaitingRoom(uint32_t bytes, Clock::time_point now);
  // Takes OUT bytes onto the pins in a bit-bang mode.
  void DrivePins(const uint8_t* bytes, uint32_t count);
  bool Stalled(uint8_t endpoint) const;
  uint16_t PacketSize(uint8_t endpoint) const;

  uint16_t vid_;
  uint16_t pid_;
  bool hasSerial_ = false;
  std::string serial_;
  bool hasProduct_ = false;
  std::string product_;
  std::map<uint16_t, std::vector<uint8_t>> descriptorOverrides_;  // key: type << 8 | index
  std::map<uint8_t, EndpointControl> endpoints_;
  std::deque<uint8_t> toHost_;    // bytes on their way to the host
  std::vector<uint8_t> fromHost_;  // bytes the host wrote, not yet taken by the test
  std::vector<MirelSimVendorRequest> vendorLog_;
  bool paced_ = false;
  PacedLine line_;
  uint32_t waitingRoom_ = 0;  // the data bytes the waiting IN transfers hold
  bool overrunSeen_ = false;  // a lost byte not yet reported in a line status
  uint8_t bitMode_ = kBitModeReset;
  uint8_t bitMask_ = 0;     // request 11's low byte
  uint8_t pinLatch_ = 0;    // the last byte written in a bit-bang mode
  std::array<uint16_t, kEepromWords> eeprom_;
};

// True when serial is absent or short enough for a string descriptor.
bool SerialFits(const char* serial);

}  // namespace mirelsim
