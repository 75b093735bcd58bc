// SPDX-License-Identifier: MIT
#include "sim/model/device_model.h"

#include <algorithm>
#include <cstring>

namespace mirelsim {
namespace {

enum : uint8_t { kDescriptorInterface = 4, kDescriptorEndpoint = 5 };
enum : uint8_t {
  kTypeMask = 0x60,
  kTypeStandard = 0x00,
  kTypeVendor = 0x40,
  kDeviceToHost = 0x80,
};
enum : uint8_t {
  kGetStatus = 0,
  kClearFeature = 1,
  kGetDescriptor = 6,
  kGetConfiguration = 8,
  kSetConfiguration = 9,
  kGetInterface = 10,
  kSetInterface = 11,
};
enum : uint8_t {
  kVendorReset = 0,
  kVendorModemControl = 1,
  kVendorFlowControl = 2,   // the index's high byte: 1 RTS/CTS, 2 DTR/DSR, 4 XON/XOFF
  kVendorBaudDivisor = 3,
  kVendorDataCharacteristics = 4,
  kVendorEventChar = 6,
  kVendorErrorChar = 7,
  kVendorLatencyTimer = 9,
  kVendorSetBitMode = 11,    // value: the mask in the low byte, the mode in the high byte
  kVendorGetBitMode = 12,    // to the host: one byte, the pins
  kVendorReadEeprom = 0x90,  // to the host: the word at the index, low byte first
  kVendorWriteEeprom = 0x91, // the value to the word at the index
  kVendorEraseEeprom = 0x92,
};
enum : uint16_t { kSetDtr = 0x0001, kSetRts = 0x0002, kChangeDtr = 0x0100, kChangeRts = 0x0200, kBreak = 0x4000 };
enum : uint8_t { kCts = 0x10, kDsr = 0x20, kRi = 0x40, kDcd = 0x80, kModemBits = 0xF0, kLineBreak = 0x10, kLineErrorBits = 0x1E };
// Receive and transmit are named from the host's side: a receive purge drops bytes on their way to
// the host, a transmit purge drops bytes the host wrote.
enum : uint16_t { kResetAll = 0, kPurgeReceive = 1, kPurgeTransmit = 2 };
constexpr uint16_t kFlowRtsCts = 0x0100;
constexpr uint8_t kModemStatusFixed = 0x01;  // bits 0-3 of the modem status are fixed at 0001
constexpr uint8_t kLineStatusIdle = 0x60;    // transmitter holding and shift registers empty
constexpr uint8_t kOverrunError = 0x02;      // line status: a received byte was lost
constexpr uint8_t kConfigurationValue = 1;
// The data bus pins (the UART's lines, active low but TXD and RXD) and the CBUS pins.
enum : uint8_t {
  kPinTxd = 0x01,
  kPinRxd = 0x02,
  kPinRts = 0x04,
  kPinCts = 0x08,
  kPinDtr = 0x10,
  kPinDsr = 0x20,
  kPinDcd = 0x40,
  kPinRi = 0x80,
  kCbusPins = 0x0F,
};
constexpr uint16_t kErasedWord = 0xFFFF;

// Matches the value field of a get-descriptor request, so string 2 has the key 0x0302.
uint16_t DescriptorKey(uint8_t type, uint8_t index) { return static_cast<uint16_t>(type << 8 | index); }

void PutWord(std::vector<uint8_t>* bytes, uint16_t value) {
  bytes->push_back(static_cast<uint8_t>(value & 0xFF));
  bytes->push_back(static_cast<uint8_t>(value >> 8));
}

// The leading 18 is the descriptor's length and must match the bytes pushed below. A string index
// of 0 tells the host that there is no such string, which agrees with Descriptor refusing that
// string.
std::vector<uint8_t> DeviceDescriptor(uint16_t vid, uint16_t pid, bool hasSerial, bool hasProduct) {
  std::vector<uint8_t> d = {18, kDescriptorDevice};
  PutWord(&d, 0x0200);  // USB 2.0
  d.insert(d.end(), {0, 0, 0, 8});  // class, subclass, protocol per interface; control packet 8
  PutWord(&d, vid);
  PutWord(&d, pid);
  PutWord(&d, 0x0600);  // device release
  const uint8_t productIndex = hasProduct ? uint8_t{kProductStringIndex} : uint8_t{0};
  const uint8_t serialIndex = hasSerial ? uint8_t{kSerialStringIndex} : uint8_t{0};
  d.insert(d.end(), {0, productIndex, serialIndex, 1});  // no manufacturer string; one configuration
  return d;
}

// Configuration 1: one vendor-specific interface with an endpoint per pipe.
std::vector<uint8_t> ConfigurationDescriptor(const std::vector<PipeInfo>& pipes) {
  // Bytes 2 and 3 hold the total length and stay 0 until the endpoints are in. The last two bytes
  // say bus-powered and 90 mA, as the current counts in units of 2 mA.
  std::vector<uint8_t> d = {9, kDescriptorConfiguration, 0, 0, 1, kConfigurationValue, 0, 0x80, 45};
  d.insert(d.end(), {9, kDescriptorInterface, 0, 0, static_cast<uint8_t>(pipes.size()), 0xFF, 0xFF, 0xFF, 0});
  for (const PipeInfo& pipe : pipes) {
    d.insert(d.end(), {7, kDescriptorEndpoint, pipe.endpointAddress, static_cast<uint8_t>(pipe.pipeType & 3)});
    PutWord(&d, pipe.maxPacketSize);
    // The polling interval, which matters for interrupt endpoints only.
    d.push_back(pipe.pipeType == PipeTypeInterrupt ? 1 : 0);
  }
  // The total covers the interface and endpoint descriptors too: with two pipes 9 + 9 + 2 * 7 =
  // 32.
  d[2] = static_cast<uint8_t>(d.size() & 0xFF);
  d[3] = static_cast<uint8_t>(d.size() >> 8);
  return d;
}

// A string descriptor of ASCII text in UTF-16LE.
std::vector<uint8_t> StringDescriptor(const std::string& text) {
  std::vector<uint8_t> d = {static_cast<uint8_t>(2 + 2 * text.size()), kDescriptorString};
  // The unsigned type keeps a character above 0x7F from being sign-extended into a unit such as
  // 0xFFE9.
  for (unsigned char c : text) PutWord(&d, c);
  return d;
}

}  // namespace

// The length byte of a string descriptor sets the limit: 126 characters make 2 + 2 * 126 = 254
// bytes, while 127 would need 256, which no longer fits in one byte.
bool SerialFits(const char* serial) { return !serial || std::strlen(serial) <= kMaxSerialLength; }

DeviceModel::DeviceModel(uint16_t vendor, uint16_t product, const char* serialText) : vid_(vendor), pid_(product) {
  SetSerial(serialText);
  eeprom_.fill(kErasedWord);
  pipes = {PipeInfo{PipeTypeBulk, 4096, kDefaultPacketSize, 0x81, {}},
           PipeInfo{PipeTypeBulk, 4096, kDefaultPacketSize, 0x02, {}}};
}

// The flag, not the text, decides whether the device descriptor names a serial number and whether
// Descriptor answers for it.
void DeviceModel::SetSerial(const char* text) {
  hasSerial_ = text != nullptr;
  serial_ = text ? text : "";
}

void DeviceModel::SetProduct(const char* text) {
  hasProduct_ = text != nullptr;
  product_ = text ? text : "";
}

// An override wins even for a type and index the device itself would stall. Device and
// configuration descriptors are built anew at each call, so a changed serial, product or pipe list
// shows at once.
bool DeviceModel::Descriptor(uint8_t type, uint8_t index, std::vector<uint8_t>* answer) const {
  auto override = descriptorOverrides_.find(DescriptorKey(type, index));
  if (override != descriptorOverrides_.end()) {
    *answer = override->second;
    return true;
  }
  if (type == kDescriptorDevice && index == 0) {
    *answer = DeviceDescriptor(vid_, pid_, hasSerial_, hasProduct_);
    return true;
  }
  if (type == kDescriptorConfiguration && index == 0) {
    *answer = ConfigurationDescriptor(pipes);
    return true;
  }
  if (type == kDescriptorString && index == 0) {
    *answer = {4, kDescriptorString, 0x09, 0x04};  // one language: English (US)
    return true;
  }
  if (type == kDescriptorString && index == kProductStringIndex && hasProduct_) {
    *answer = StringDescriptor(product_);
    return true;
  }
  if (type == kDescriptorString && index == kSerialStringIndex && hasSerial_) {
    *answer = StringDescriptor(serial_);
    return true;
  }
  return false;  // the device stalls every other request
}

// Built from the device's own fields; overrides set with OverrideDescriptor do not appear here.
std::vector<uint8_t> DeviceModel::DescriptorSet() const {
  std::vector<uint8_t> set = DeviceDescriptor(vid_, pid_, hasSerial_, hasProduct_);
  std::vector<uint8_t> configuration = ConfigurationDescriptor(pipes);
  set.insert(set.end(), configuration.begin(), configuration.end());
  return set;
}

// The bytes are copied, so the caller may free its buffer. A non-null pointer with length 0 stores
// an empty answer, which succeeds instead of stalling.
void DeviceModel::OverrideDescriptor(uint8_t type, uint8_t index, const uint8_t* bytes, uint32_t length) {
  const uint16_t key = DescriptorKey(type, index);
  if (!bytes)
    descriptorOverrides_.erase(key);
  else
    descriptorOverrides_[key].assign(bytes, bytes + length);
}

// Sorts the request by its type bits, lets the vendor or the standard handler build the answer,
// then trims it to what the host asked for. Class requests are stalled.
bool DeviceModel::Control(const SetupPacket& setup, const uint8_t* outData, std::vector<uint8_t>* inData) {
  (void)outData;  // no request of this device carries data to it
  inData->clear();
  const uint8_t type = setup.requestType & kTypeMask;
  const bool toHost = (setup.requestType & kDeviceToHost) != 0;
  bool ok = true;
  if (type == kTypeVendor) {
    // The injected stall is asked first, so a request it hits is neither performed nor logged.
    ok = !vendorStalls.Take() && PerformVendorRequest(setup, inData);
  } else if (type != kTypeStandard) {
    return false;
  } else {
    ok = StandardRequest(setup, toHost, inData);
  }
  if (!ok) {
    // A handler may have written its answer before refusing, as StandardRequest does for a wrong
    // direction; a stall must carry no data.
    inData->clear();
    return false;
  }
  // A host may ask for less than there is: a device descriptor request with length 8 gets the
  // first 8 of its 18 bytes. A shorter answer is not padded.
  if (inData->size() > setup.length) inData->resize(setup.length);
  return true;
}

bool DeviceModel::StandardRequest(const SetupPacket& setup, bool toHost, std::vector<uint8_t>* inData) {
  bool ok = true;
  switch (setup.request) {
    case kGetDescriptor:
      ok = toHost && Descriptor(static_cast<uint8_t>(setup.value >> 8), static_cast<uint8_t>(setup.value), inData);
      break;
    case kGetConfiguration:
      ok = toHost;
      *inData = {configuration};
      break;
    case kSetConfiguration:
      // Value 1 configures the device and 0 takes it back to unconfigured.
      ok = !toHost && setup.value <= kConfigurationValue;
      if (ok) configuration = static_cast<uint8_t>(setup.value);
      break;
    case kGetStatus:
      ok = toHost;
      *inData = {0, 0};
      break;
    case kGetInterface:
      ok = toHost && configuration != 0 && setup.index == 0;
      *inData = {0};
      break;
    case kSetInterface:  // interface 0 has only its alternate setting 0
    case kClearFeature:  // an endpoint halt: the device never halts by itself
      // Both requests pass only with value 0, which is the alternate setting for one and the
      // endpoint halt feature for the other. They change nothing, so an endpoint stalled by the
      // test stays stalled.
      ok = !toHost && configuration != 0 && setup.value == 0;
      break;
    default:
      ok = false;
  }
  return ok;
}

// The first match wins if two pipes share an address. The pointer leads into the pipes vector and
// is dead once SetPipes replaces it.
const PipeInfo* DeviceModel::FindPipe(uint8_t endpoint) const {
  for (const PipeInfo& pipe : pipes)
    if (pipe.endpointAddress == endpoint) return &pipe;
  return nullptr;
}

void DeviceModel::SetPipes(const MirelSimPipe* replacement, uint32_t count) {
  pipes.clear();
  for (uint32_t i = 0; i < count; ++i)
    pipes.push_back(PipeInfo{replacement[i].type, replacement[i].maxTransferSize, replacement[i].maxPacketSize,
                             replacement[i].endpoint, {}});
}

// An unknown endpoint, or a pipe of 2 bytes or less, counts as 64. The result is therefore at
// least 3, which DataRoom's division and the subtraction of the status bytes in InReady and FillIn
// rely on.
uint16_t DeviceModel::PacketSize(uint8_t endpoint) const {
  const PipeInfo* pipe = FindPipe(endpoint);
  // A packet has room for the status bytes and at least one data byte.
  return pipe && pipe->maxPacketSize > kStatusByteCount ? pipe->maxPacketSize : uint16_t{kDefaultPacketSize};
}

void DeviceModel::SetPaced(bool on, Clock::time_point now) {
  if (on == paced_) return;
  if (!on) {
    // The line is first brought up to now, and only then emptied. The drained bytes go behind
    // those already queued for the host, and a loss not yet reported is carried over.
    line_.Advance(now, loopback, &fromHost_);
    std::vector<uint8_t> waiting;
    line_.Drain(loopback, &waiting, &fromHost_);
    toHost_.insert(toHost_.end(), waiting.begin(), waiting.end());
    overrunSeen_ = overrunSeen_ || line_.TakeOverrun();
  }
  paced_ = on;
}

// Returns how much was taken, and the caller offers the rest again. A bit-bang mode is tested
// before loopback, so there the bytes reach only the pins.
uint32_t DeviceModel::ReceiveOut(uint8_t endpoint, const uint8_t* bytes, uint32_t count, Clock::time_point now) {
  if (!LinePaced()) {
    const uint32_t taken = std::min(count, writeLimit);
    if (BitBanging())
      DrivePins(bytes, taken);
    else if (loopback)
      QueueToHost(bytes, taken);
    else
      fromHost_.insert(fromHost_.end(), bytes, bytes + taken);
    return taken;
  }
  line_.Advance(now, loopback, &fromHost_);
  const uint32_t packetSize = PacketSize(endpoint);
  uint32_t taken = 0;
  while (taken < count) {
    const uint32_t packet = std::min(count - taken, packetSize);
    // A packet is taken whole or not at all. A write of 150 bytes with 64-byte packets goes as 64,
    // 64 and 22, and the loop stops at the first one larger than the room left.
    if (packet > line_.TransmitRoom()) break;
    line_.Transmit(bytes + taken, packet, now);
    taken += packet;
  }
  return taken;
}

// Uses find because indexing the map would create an entry for each endpoint asked about, which a
// const method cannot do.
bool DeviceModel::Stalled(uint8_t endpoint) const {
  auto control = endpoints_.find(endpoint);
  return control != endpoints_.end() && control->second.stalled;
}

bool DeviceModel::OutReady(uint8_t endpoint, Clock::time_point now, Clock::time_point* wakeAt, uint32_t bytesLeft) {
  *wakeAt = Clock::time_point::max();
  if (Stalled(endpoint)) return false;
  if (!LinePaced()) return true;
  line_.Advance(now, loopback, &fromHost_);
  // Waits only for the packet that comes next: with 10 bytes left, room for 10 is enough. A
  // transfer with nothing left counts as one byte.
  const uint32_t packet = std::min<uint32_t>(std::max<uint32_t>(bytesLeft, 1), PacketSize(endpoint));
  const uint32_t wanted = std::min(packet, PacedLine::kBufferBytes);
  *wakeAt = line_.WhenTransmitRoom(wanted, now);
  return *wakeAt <= now;
}

bool DeviceModel::InReady(uint8_t endpoint, Clock::time_point start, Clock::time_point now,
                          Clock::time_point* wakeAt) {
  *wakeAt = Clock::time_point::max();
  if (Stalled(endpoint)) return false;
  // The timer is counted from the start of this transfer: with the default latency, an IN transfer
  // begun at t can be answered without data from t + 16 ms.
  const Clock::time_point timerRuns = start + std::chrono::milliseconds(latencyMs);
  if (!LinePaced()) {
    if (!toHost_.empty()) return true;
    if (silent) return false;
    *wakeAt = timerRuns;
    return now >= *wakeAt;
  }
  line_.Advance(now, loopback, &fromHost_);
  // A 64-byte packet is full with 62 data bytes, and a full packet need not wait for the timer.
  const uint32_t packetData = PacketSize(endpoint) - kStatusByteCount;
  // The latency timer sends a short packet; a silent device's only once a byte is there for it.
  const Clock::time_point shortPacket = silent ? std::max(timerRuns, line_.WhenReceived(1, loopback, now)) : timerRuns;
  *wakeAt = std::min(shortPacket, line_.WhenReceived(packetData, loopback, now));
  return now >= *wakeAt;
}

// Unpaced, 100 waiting bytes leave as 2 + 62 and 2 + 38, so 104 bytes are returned. Exactly 62
// leave as one full packet followed by a packet of status alone, 66 bytes, because only a short
// packet tells the host that the transfer is over. Paced and before the timer ran, that second
// packet is held back and 64 are returned.
uint32_t DeviceModel::FillIn(uint8_t endpoint, uint8_t* out, uint32_t size, Clock::time_point start,
                             Clock::time_point now) {
  const uint32_t packetSize = PacketSize(endpoint);
  const uint32_t packetData = packetSize - kStatusByteCount;
  const bool paced = LinePaced();
  bool timerRan = true;
  if (paced) {
    line_.Advance(now, loopback, &fromHost_);
    // The overrun is collected before the status is built, so it appears in this transfer. The
    // same two status bytes then head each of its packets.
    overrunSeen_ = overrunSeen_ || line_.TakeOverrun();
    timerRan = now >= start + std::chrono::milliseconds(latencyMs);
  }
  uint8_t status[kStatusByteCount];
  StatusBytes(status);
  overrunSeen_ = false;  // reported in this transfer's packets
  uint32_t count = 0;
  while (count < size) {
    const uint32_t waiting = paced ? line_.ReceivedCount() : static_cast<uint32_t>(toHost_.size());
    // Paced, a short packet leaves only on the latency timer; the first packet of a transfer
    // always leaves (InReady said it may).
    if (paced && count != 0 && waiting < packetData && !timerRan) break;
    // Near the end of the buffer the room may be smaller than a packet, even a single byte; then
    // only the first status byte is written and no data is consumed.
    const uint32_t room = std::min(size - count, packetSize);
    const uint32_t statusPart = std::min<uint32_t>(room, kStatusByteCount);
    std::memcpy(out + count, status, statusPart);
    const uint32_t data = std::min<uint32_t>(room - statusPart, waiting);
    if (paced) {
      line_.TakeReceived(out + count + statusPart, data);
    } else {
      std::copy_n(toHost_.begin(), data, out + count + statusPart);
      // Only the bytes copied out are removed, so whatever did not fit stays queued in order.
      toHost_.erase(toHost_.begin(), toHost_.begin() + data);
    }
    count += statusPart + data;
    if (statusPart + data < packetSize) break;  // a short (or cut) packet ends the transfer
  }
  return count;
}

uint32_t DeviceModel::DataRoom(uint8_t endpoint, uint32_t size) const {
  const uint32_t packet = PacketSize(endpoint);
  const uint32_t rest = size % packet;
  // Counts the data bytes without the two status bytes of each packet. With 64-byte packets, 4096
  // bytes hold 64 * 62 = 3968, and 100 bytes hold 62 + 34 = 96. A remainder of 1 or 2 bytes holds
  // only status and adds nothing.
  return size / packet * (packet - kStatusByteCount) + (rest > kStatusByteCount ? rest - kStatusByteCount : 0);
}

void DeviceModel::SetWaitingRoom(uint32_t bytes, Clock::time_point now) {
  // The line up to now had the room as it was.
  if (LinePaced()) line_.Advance(now, loopback, &fromHost_);
  waitingRoom_ = bytes;
  line_.SetWaitingRoom(bytes);
}

void DeviceModel::InTransferWaits(uint8_t endpoint, uint32_t size, Clock::time_point now) {
  // Adds this transfer's data room to the sum over all waiting transfers. Each call needs one
  // InTransferEnds with the same endpoint and size, or the sum drifts.
  SetWaitingRoom(waitingRoom_ + DataRoom(endpoint, size), now);
}

void DeviceModel::InTransferEnds(uint8_t endpoint, uint32_t size, Clock::time_point now) {
  // The share is worked out again here, so it can differ from what was added if the pipes changed
  // in between. The minimum keeps the unsigned sum from wrapping below 0.
  SetWaitingRoom(waitingRoom_ - std::min(waitingRoom_, DataRoom(endpoint, size)), now);
}

// With the default settings the bytes are 0x31 and 0x60. In loopback with DTR raised and RTS
// dropped the first becomes 0x21, while RI and DCD still come from the test's bits. Reading the
// status does not clear the overrun; FillIn does that.
void DeviceModel::StatusBytes(uint8_t out[kStatusByteCount]) const {
  uint8_t modem = modemBits & kModemBits;
  uint8_t line = lineBits & kLineErrorBits;
  if (loopback) {
    modem = static_cast<uint8_t>((modem & ~(kCts | kDsr)) | (rts ? kCts : 0) | (dtr ? kDsr : 0));
    if (breakOn) line |= kLineBreak;
  }
  if (overrunSeen_) line |= kOverrunError;
  out[0] = static_cast<uint8_t>(kModemStatusFixed | modem);
  out[1] = static_cast<uint8_t>(kLineStatusIdle | line);
}

void DeviceModel::QueueToHost(const uint8_t* bytes, size_t count) {
  if (paced_)
    line_.FarEndSends(bytes, count, Clock::now());
  else
    toHost_.insert(toHost_.end(), bytes, bytes + count);
}

uint32_t DeviceModel::TakeReceived(uint8_t* buffer, uint32_t capacity) {
  // Brings in the bytes that have crossed the line by now, so that both the count and the copy
  // include them.
  if (paced_) line_.Advance(Clock::now(), loopback, &fromHost_);
  if (!buffer) return static_cast<uint32_t>(fromHost_.size());
  const size_t n = std::min<size_t>(capacity, fromHost_.size());
  std::copy_n(fromHost_.begin(), n, buffer);
  fromHost_.erase(fromHost_.begin(), fromHost_.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<uint32_t>(n);
}

// Pacing, the vendor log, the EEPROM and the test's status bits are left alone. So is
// waitingRoom_, since fronts report the end of each transfer through InTransferEnds.
void DeviceModel::BusReset() {
  configuration = 0;
  latencyMs = kDefaultLatencyMs;
  dtr = true;
  rts = true;
  breakOn = false;
  eventChar = 0;
  errorChar = 0;
  toHost_.clear();
  fromHost_.clear();
  line_.Reset();
  overrunSeen_ = false;
  bitMode_ = kBitModeReset;
  bitMask_ = 0;
  pinLatch_ = 0;
}

// Works out which pins the device drives and at what level, then what the outside puts on the
// others, and merges the two. After a bus reset, with the default modem bits and no loopback, the
// result is 0xC3: RTS#, CTS#, DTR# and DSR# are low because they are asserted.
uint8_t DeviceModel::Pins() const {
  if (bitMode_ == kBitModeCbusBitBang) {
    // With the mask 0x35 pins 0 and 1 are outputs driven to 1 and 0, and pins 2 and 3 read 1 from
    // their pull-ups, which gives 0x0D.
    const uint8_t outputs = bitMask_ >> 4;
    return static_cast<uint8_t>(((bitMask_ & outputs) | ~outputs) & kCbusPins);
  }
  uint8_t driven = static_cast<uint8_t>(kPinTxd | kPinRts | kPinDtr);
  uint8_t levels = static_cast<uint8_t>((breakOn ? 0 : kPinTxd) | (rts ? 0 : kPinRts) | (dtr ? 0 : kPinDtr));
  if (BitBanging()) {
    driven = bitMask_;
    levels = pinLatch_;
  }
  // What the outside gives every pin the device does not drive.
  const uint8_t modem = modemBits;
  uint8_t outside = static_cast<uint8_t>(~((modem & kCts ? kPinCts : 0) | (modem & kDsr ? kPinDsr : 0) |
                                           (modem & kDcd ? kPinDcd : 0) | (modem & kRi ? kPinRi : 0)));
  // Reads outside by reference. The loopback expression below calls this three times before it
  // assigns, so each call sees the levels from before the plug is applied.
  const auto level = [&](uint8_t pin) { return (driven & pin ? levels : outside) & pin; };
  if (loopback) {
    // The plug wires each output of the UART to its input, one pin up.
    outside = static_cast<uint8_t>((outside & ~(kPinRxd | kPinCts | kPinDsr)) | level(kPinTxd) << 1 |
                                   level(kPinRts) << 1 | level(kPinDtr) << 1);
  }
  // A driven pin shows the device's own level, whatever the outside or the loopback plug puts on
  // it.
  return static_cast<uint8_t>((driven & levels) | (~driven & outside));
}

// The value 0x04FF selects the synchronous mode with all eight pins as outputs. A refused mode
// leaves the old mode and mask in force. The pin latch is kept, so a newly made output at once
// shows the last byte written.
bool DeviceModel::SetBitMode(uint16_t value) {
  const uint8_t mode = static_cast<uint8_t>(value >> 8);
  if (mode != kBitModeReset && mode != kBitModeAsyncBitBang && mode != kBitModeSyncBitBang &&
      mode != kBitModeCbusBitBang)
    return false;
  bitMode_ = mode;
  bitMask_ = static_cast<uint8_t>(value);
  return true;
}

void DeviceModel::DrivePins(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // The synchronous mode reads the pins as each byte is about to drive them.
    if (bitMode_ == kBitModeSyncBitBang) toHost_.push_back(Pins());
    pinLatch_ = bytes[i];
  }
}

// All checks come before the log entry, so the log holds performed requests only. A true result
// means the device accepted the request, even if it has no effect here.
bool DeviceModel::PerformVendorRequest(const SetupPacket& setup, std::vector<uint8_t>* inData) {
  const uint8_t request = setup.request;
  const uint16_t value = setup.value;
  const uint16_t index = setup.index;
  // Only these two have a data stage, to the host; the others carry all in value and index.
  const bool answers = request == kVendorGetBitMode || request == kVendorReadEeprom;
  // The direction bit must fit the request: an EEPROM read sent as host-to-device is stalled, and
  // so is a modem control request sent as device-to-host.
  if (answers != ((setup.requestType & kDeviceToHost) != 0)) return false;
  const bool eeprom = request == kVendorReadEeprom || request == kVendorWriteEeprom;
  // Also keeps the array accesses below within their 128 words.
  if (eeprom && index >= kEepromWords) return false;
  // The mode is already applied here, because an unknown one must stall before it is logged. The
  // switch therefore has no case for this request.
  if (request == kVendorSetBitMode && !SetBitMode(value)) return false;
  vendorLog_.push_back(MirelSimVendorRequest{request, value, index});
  switch (request) {
    case kVendorReset:
      // Value 0 purges both directions, 1 or 2 only one. Latency, modem lines and bit mode are
      // untouched, unlike in BusReset.
      if (value == kResetAll || value == kPurgeReceive) {
        toHost_.clear();
        line_.PurgeReceive();
      }
      if (value == kResetAll || value == kPurgeTransmit) {
        fromHost_.clear();
        line_.PurgeTransmit();
      }
      break;
    case kVendorModemControl:
      // A line moves only when its change bit in the high byte is set: 0x0101 raises DTR and
      // leaves RTS as it is, 0x0200 drops RTS alone.
      if ((value & kChangeDtr) != 0) dtr = (value & kSetDtr) != 0;
      if ((value & kChangeRts) != 0) rts = (value & kSetRts) != 0;
      break;
    case kVendorFlowControl:
      // Only RTS/CTS reaches the paced line; the other handshakes are accepted and logged.
      line_.SetHandshake((index & kFlowRtsCts) != 0);
      break;
    case kVendorBaudDivisor:
      line_.SetDivisor(value);
      break;
    case kVendorDataCharacteristics:
      // Break shares its value with the data format, so each format request also starts or ends a
      // break.
      breakOn = (value & kBreak) != 0;
      line_.SetFormat(value);
      break;
    case kVendorEventChar:
      eventChar = value;
      break;
    case kVendorErrorChar:
      errorChar = value;
      break;
    case kVendorLatencyTimer:
      // Only the low byte counts, and 0 becomes 1.
      latencyMs = std::max<uint32_t>(1, value & 0xFF);  // the timer counts 1 to 255 ms
      break;
    case kVendorGetBitMode:
      *inData = {Pins()};
      break;
    case kVendorReadEeprom:
      // Control trims this to the requested length, so a request for one byte gets the low one.
      PutWord(inData, eeprom_[index]);
      break;
    case kVendorWriteEeprom:
      eeprom_[index] = value;
      break;
    case kVendorEraseEeprom:
      eeprom_.fill(kErasedWord);
      break;
    default:
      break;  // taken without effect
  }
  return true;
}

}  // namespace mirelsim
