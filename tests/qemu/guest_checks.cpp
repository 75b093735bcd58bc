// SPDX-License-Identifier: MIT
// qemu_guest_checks: a host program of libmirelusb.so.1 that runs inside a QEMU guest against
// QEMU's own USB serial device (scripts/qemu-guest-test): a device of the FTDI style that this
// project did not write, on the guest kernel's xHCI driver, usbcore, usbfs and udev. The
// device's serial line is a socket on the host that loops every byte back. One run checks the
// profile that the environment chooses (MIRELUSB_D2XX), as any host's environment does.
//
// Usage: qemu_guest_checks SERIAL
//
// It talks with the script on standard output, one line each:
//   check ok <profile>: <what>            a check that held
//   check FAIL <profile>: <what>: <why>   one that did not
//   host unplug | host replug             asks the script to unplug the device or plug it in again
//   trace expect <profile>: <what>|<text> QEMU's trace of its device shows <text>, after the text
//                                         of the expectation before
// The exit status is 0 when every check of the run held.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "ftd2xx.h"
#include "mirelusb.h"

namespace {

using Clock = std::chrono::steady_clock;

// QEMU's usb-serial carries the vendor and product id of FTDI's own converter.
constexpr DWORD kVendorId = 0x0403;
constexpr DWORD kProductId = 0x6001;
// The release number QEMU's device reports (bcdDevice), of FTDI's BM converters.
constexpr const char* kReleaseNumber = "0400";
// A write the device takes in one transfer (the pipe's transfer size).
constexpr DWORD kChunk = 4096;
// The bounds of the waits for what the guest's kernel and QEMU do in their own time.
constexpr int kListingMs = 30000;
constexpr int kLeavingMs = 10000;

int MsSince(Clock::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text(const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

struct Checks {
  const char* profile;
  bool full;
  int failed = 0;

  bool Report(const std::string& what, bool held, const std::string& why = {}) {
    if (held) {
      std::printf("check ok %s: %s\n", profile, what.c_str());
    } else {
      ++failed;
      std::printf("check FAIL %s: %s: %s\n", profile, what.c_str(), why.c_str());
    }
    return held;
  }
  // The text QEMU's device must have traced for the request the caller just sent.
  void Expect(const std::string& what, const std::string& traced) const {
    std::printf("trace expect %s: %s|%s\n", profile, what.c_str(), traced.c_str());
  }
};

// A status by its name in ftd2xx.h.
std::string Status(FT_STATUS status) {
  static const char* const kNames[] = {"FT_OK", "FT_INVALID_HANDLE", "FT_DEVICE_NOT_FOUND", "FT_DEVICE_NOT_OPENED",
                                       "FT_IO_ERROR", "FT_INSUFFICIENT_RESOURCES", "FT_INVALID_PARAMETER",
                                       "FT_INVALID_BAUD_RATE"};
  if (status < sizeof kNames / sizeof kNames[0]) return kNames[status];
  return Text("status %u", status);
}

void AskHost(const char* request) { std::printf("host %s\n", request); }

// The list's node of the device with this serial number; false when it is not listed.
bool FindNode(const char* serial, FT_DEVICE_LIST_INFO_NODE* found) {
  FT_DEVICE_LIST_INFO_NODE nodes[16];
  DWORD count = 0;
  if (FT_CreateDeviceInfoList(&count) != FT_OK || count == 0) return false;
  if (count > 16) count = 16;
  if (FT_GetDeviceInfoList(nodes, &count) != FT_OK) return false;
  for (DWORD i = 0; i < count; ++i) {
    if (std::strncmp(nodes[i].SerialNumber, serial, sizeof nodes[i].SerialNumber) == 0) {
      *found = nodes[i];
      return true;
    }
  }
  return false;
}

// Polls the list, as a host waits for its device, until the device is listed (or has left).
bool AwaitListed(const char* serial, bool present, int waitMs) {
  const Clock::time_point start = Clock::now();
  FT_DEVICE_LIST_INFO_NODE node;
  while (FindNode(serial, &node) != present) {
    if (MsSince(start) > waitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// What the guest's kernel says of the device in sysfs, the witness for the node's fields.
struct KernelView {
  bool found = false;
  DWORD location = 0;  // the bus number times 0x100 plus the port chain, a hex digit per port
  std::string product;
  std::string release;
};

std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

KernelView SysfsDevice(const char* serial) {
  KernelView view;
  for (int bus = 1; bus <= 8 && !view.found; ++bus) {
    for (int port = 1; port <= 15 && !view.found; ++port) {
      const std::string dir = Text("/sys/bus/usb/devices/%d-%d/", bus, port);
      if (FirstLine(dir + "serial") != serial) continue;
      view.found = true;
      view.location = static_cast<DWORD>(bus) << 8 | static_cast<DWORD>(port);
      view.product = FirstLine(dir + "product");
      view.release = FirstLine(dir + "bcdDevice");
    }
  }
  return view;
}

uint8_t PatternByte(size_t index, unsigned seed) {
  return static_cast<uint8_t>((index * 2654435761u >> 13) ^ (index >> 8) ^ seed);
}

// Writes the bytes in writes of at most one transfer and reads each write's bytes back, as a
// host on a loopback plug does; empty when every byte came back as it was written.
std::string Loopback(FT_HANDLE handle, size_t size, unsigned seed) {
  std::vector<uint8_t> sent(size), back(size);
  for (size_t i = 0; i < size; ++i) sent[i] = PatternByte(i, seed);
  for (size_t at = 0; at < size;) {
    const DWORD length = static_cast<DWORD>(std::min<size_t>(kChunk, size - at));
    DWORD written = 0;
    const FT_STATUS wrote = FT_Write(handle, &sent[at], length, &written);
    if (wrote != FT_OK || written != length) {
      return Text("FT_Write of %u bytes at byte %zu gave %s and %u written", length, at, Status(wrote).c_str(), written);
    }
    for (DWORD taken = 0; taken < length;) {
      DWORD got = 0;
      const FT_STATUS read = FT_Read(handle, &back[at + taken], length - taken, &got);
      if (read != FT_OK || got == 0) {
        return Text("FT_Read at byte %zu gave %s with %u bytes", at + taken, Status(read).c_str(), got);
      }
      taken += got;
    }
    at += length;
  }
  for (size_t i = 0; i < size; ++i) {
    if (back[i] != sent[i]) return Text("byte %zu came back as 0x%02X, written 0x%02X", i, back[i], sent[i]);
  }
  return {};
}

// ---- The checks, in the order a host meets them --------------------------------------------

FT_HANDLE CheckListAndOpen(Checks& checks, const char* serial) {
  checks.Report("MirelUsb_RegisterVIDPID(0x0403, 0x6001) gives FT_OK",
                MirelUsb_RegisterVIDPID(kVendorId, kProductId) == FT_OK);
  const Clock::time_point start = Clock::now();
  FT_DEVICE_LIST_INFO_NODE node;
  bool listed = false;
  while (!(listed = FindNode(serial, &node)) && MsSince(start) < kListingMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!checks.Report(Text("the device of the registered pair is listed with serial number %s", serial), listed,
                     Text("not listed within %d ms", kListingMs))) {
    return nullptr;
  }
  if (checks.full) {
    const KernelView kernel = SysfsDevice(serial);
    const std::string seen = Text("Flags 0x%X Type %u ID 0x%08X LocId 0x%X Description \"%s\" ftHandle %p", node.Flags,
                                  node.Type, node.ID, node.LocId, node.Description, node.ftHandle);
    checks.Report("the node's fields are those the kernel shows in sysfs (ID, LocId, Description, Type; not open)",
                  kernel.found && kernel.release == kReleaseNumber && node.Flags == 0 && node.Type == FT_DEVICE_BM &&
                      node.ID == (kVendorId << 16 | kProductId) && node.LocId == kernel.location &&
                      kernel.product == node.Description && node.ftHandle == nullptr,
                  seen + Text("; sysfs: LocId 0x%X product \"%s\" bcdDevice %s", kernel.location, kernel.product.c_str(),
                              kernel.release.c_str()));
  }
  FT_HANDLE unknown = reinterpret_cast<FT_HANDLE>(1);
  const FT_STATUS notFound = FT_OpenEx(const_cast<char*>("NOSUCHSERIAL"), FT_OPEN_BY_SERIAL_NUMBER, &unknown);
  const FT_STATUS expected = checks.full ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR;
  checks.Report(Text("FT_OpenEx of an unknown serial number gives %s and no handle", Status(expected).c_str()),
                notFound == expected && unknown == nullptr, Status(notFound));
  FT_HANDLE handle = nullptr;
  const FT_STATUS opened = FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &handle);
  if (!checks.Report("FT_OpenEx by serial number opens the device", opened == FT_OK && handle != nullptr,
                     Status(opened))) {
    return nullptr;
  }
  if (checks.full) {
    checks.Report("the open device's node has FT_FLAGS_OPENED and its handle",
                  FindNode(serial, &node) && node.Flags == FT_FLAGS_OPENED && node.ftHandle == handle);
  }
  return handle;
}

// One line setting: the call, the status each profile gives, and what QEMU's device traces as
// it decodes the request, in order (tracedFull, when given, for the full profile's request). A
// setting that only the full profile serves is left out of the classic run; one whose status
// refuses it (FT_INVALID_PARAMETER) sends nothing.
struct LineSetting {
  std::string what;
  std::function<FT_STATUS(FT_HANDLE)> call;
  bool fullOnly;
  FT_STATUS classic;
  FT_STATUS full;
  std::vector<std::string> traced;
  std::vector<std::string> tracedFull = {};
};

std::vector<LineSetting> LineSettings() {
  std::vector<LineSetting> settings;
  // The rate each divisor gives, as the device decodes it: 3 MHz over the divisor with its
  // eighths, in whole baud rounded down.
  const struct {
    ULONG rate;
    unsigned decoded;
  } rates[] = {{300, 300},     {600, 600},     {1200, 1200},   {2400, 2400},   {4800, 4800},
               {9600, 9600},   {19200, 19200}, {38400, 38400}, {57600, 57553}, {115200, 115384}};
  for (const auto& rate : rates) {
    settings.push_back({Text("FT_SetBaudRate(%u)", rate.rate),
                        [rate](FT_HANDLE h) { return FT_SetBaudRate(h, rate.rate); }, false, FT_OK, FT_OK,
                        {Text("baud rate %u", rate.decoded)}});
  }
  // The full profile takes every rate a divisor reaches within 3 %, 3 and 2 Mbaud as divisors 0
  // and 1; a rate no divisor reaches sends nothing.
  const struct {
    ULONG rate;
    unsigned decoded;
  } fullRates[] = {{183, 183},         {14400, 14405},      {31250, 31250},    {230400, 230769},
                   {921600, 923076},   {1000000, 1000000},  {2000000, 2000000}, {3000000, 3000000}};
  for (const auto& rate : fullRates) {
    settings.push_back({Text("FT_SetBaudRate(%u)", rate.rate),
                        [rate](FT_HANDLE h) { return FT_SetBaudRate(h, rate.rate); }, true, FT_OK, FT_OK,
                        {Text("baud rate %u", rate.decoded)}});
  }
  settings.push_back({"FT_SetBaudRate(2500000)", [](FT_HANDLE h) { return FT_SetBaudRate(h, 2500000); }, true,
                      FT_OK, FT_INVALID_BAUD_RATE, {}});
  settings.push_back({"FT_SetDivisor(0x4138)", [](FT_HANDLE h) { return FT_SetDivisor(h, 0x4138); }, true, FT_OK, FT_OK,
                      {"baud rate 9600"}});
  const struct {
    UCHAR bits, stop, parity;
    const char* name;
    FT_STATUS classic, full;
    const char* traced;
    const char* tracedFull;
  } formats[] = {
      {FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE, "8N1", FT_OK, FT_OK, "parity N, data bits 8, stop bits 1", nullptr},
      {FT_BITS_7, FT_STOP_BITS_1, FT_PARITY_ODD, "7O1", FT_OK, FT_OK, "parity O, data bits 7, stop bits 1", nullptr},
      // The device takes no mark or space parity: it stalls the request.
      {FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_MARK, "8M1", FT_IO_ERROR, FT_IO_ERROR, "unsupported parity 768", nullptr},
      {FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_SPACE, "8S1", FT_IO_ERROR, FT_IO_ERROR, "unsupported parity 1024", nullptr},
      // Classic sends one stop bit whatever the host asks; the full profile sends two.
      {FT_BITS_8, FT_STOP_BITS_2, FT_PARITY_EVEN, "8E2", FT_OK, FT_OK, "parity E, data bits 8, stop bits 1",
       "parity E, data bits 8, stop bits 2"},
      {FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_EVEN, "8E1", FT_OK, FT_OK, "parity E, data bits 8, stop bits 1", nullptr},
  };
  for (const auto& format : formats) {
    LineSetting setting{Text("FT_SetDataCharacteristics(%s)", format.name),
                        [format](FT_HANDLE h) { return FT_SetDataCharacteristics(h, format.bits, format.stop, format.parity); },
                        false, format.classic, format.full, {format.traced}};
    if (format.tracedFull != nullptr) setting.tracedFull = {format.tracedFull};
    settings.push_back(setting);
  }
  // A break is the line's value (8E1 now) with bit 14.
  settings.push_back({"FT_SetBreakOn", [](FT_HANDLE h) { return FT_SetBreakOn(h); }, true, FT_OK, FT_OK,
                      {"control 0x4004, value 0x4208"}});
  settings.push_back({"FT_SetBreakOff", [](FT_HANDLE h) { return FT_SetBreakOff(h); }, true, FT_OK, FT_OK,
                      {"control 0x4004, value 0x208"}});
  const struct {
    USHORT code;
    const char* name;
    std::vector<std::string> traced;
  } flows[] = {{FT_FLOW_NONE, "none", {"flow control 0"}},
               {FT_FLOW_RTS_CTS, "RTS/CTS", {"flow control 1"}},
               {FT_FLOW_DTR_DSR, "DTR/DSR", {"flow control 2"}},
               {FT_FLOW_XON_XOFF, "XON/XOFF", {"flow control 4", "xon 0x11 xoff 0x13"}}};
  for (const auto& flow : flows) {
    settings.push_back({Text("FT_SetFlowControl(%s)", flow.name),
                        [flow](FT_HANDLE h) { return FT_SetFlowControl(h, flow.code, 0x11, 0x13); }, false, FT_OK, FT_OK,
                        flow.traced});
  }
  const struct {
    const char* name;
    FT_STATUS (*call)(FT_HANDLE);
    const char* traced;
  } lines[] = {{"FT_SetDtr", FT_SetDtr, "control 0x4001, value 0x101"},
               {"FT_ClrDtr", FT_ClrDtr, "control 0x4001, value 0x100"},
               {"FT_SetRts", FT_SetRts, "control 0x4001, value 0x202"},
               {"FT_ClrRts", FT_ClrRts, "control 0x4001, value 0x200"}};
  for (const auto& line : lines) {
    settings.push_back({line.name, [line](FT_HANDLE h) { return line.call(h); }, true, FT_OK, FT_OK, {line.traced}});
  }
  settings.push_back({"FT_SetChars(0x7E on, 0x3F on)", [](FT_HANDLE h) { return FT_SetChars(h, 0x7E, 1, 0x3F, 1); },
                      true, FT_OK, FT_OK, {"control 0x4006, value 0x17e", "control 0x4007, value 0x13f"}});
  // The latency timer: 16 ms with the timeouts until the host sets its own.
  settings.push_back({"FT_SetTimeouts(1000, 1000)", [](FT_HANDLE h) { return FT_SetTimeouts(h, 1000, 1000); }, false,
                      FT_OK, FT_OK, {"control 0x4009, value 0x10"}});
  settings.push_back({"FT_SetLatencyTimer(2)", [](FT_HANDLE h) { return FT_SetLatencyTimer(h, 2); }, true, FT_OK, FT_OK,
                      {"control 0x4009, value 0x2"}});
  settings.push_back({"FT_ResetDevice", [](FT_HANDLE h) { return FT_ResetDevice(h); }, false, FT_OK, FT_OK,
                      {"control 0x4000, value 0x0", "control 0x4000, value 0x1", "control 0x4000, value 0x2"}});
  return settings;
}

void CheckLineSettings(Checks& checks, FT_HANDLE handle) {
  for (const LineSetting& setting : LineSettings()) {
    if (setting.fullOnly && !checks.full) continue;
    const FT_STATUS expected = checks.full ? setting.full : setting.classic;
    const FT_STATUS status = setting.call(handle);
    checks.Report(Text("%s gives %s", setting.what.c_str(), Status(expected).c_str()),
                  status == expected, Status(status));
    if (expected == FT_INVALID_PARAMETER) continue;
    const std::vector<std::string>& traced =
        checks.full && !setting.tracedFull.empty() ? setting.tracedFull : setting.traced;
    for (const std::string& line : traced) checks.Expect(setting.what + " reaches the device", line);
  }
  // Leave the line as the data checks want it.
  checks.Report("8N1 at 115200 baud without flow control, timeouts 1000/1000 ms",
                FT_SetBaudRate(handle, FT_BAUD_115200) == FT_OK &&
                    FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE) == FT_OK &&
                    FT_SetFlowControl(handle, FT_FLOW_NONE, 0, 0) == FT_OK && FT_SetTimeouts(handle, 1000, 1000) == FT_OK);
}

void CheckLoopback(Checks& checks, FT_HANDLE handle, unsigned seed) {
  for (size_t size : {1, 62, 63, 64, 4096, 65536}) {
    const std::string fault = Loopback(handle, size, seed + static_cast<unsigned>(size));
    checks.Report(Text("loopback of %zu bytes, every byte checked", size), fault.empty(), fault);
  }
}

void CheckResetAndReopen(Checks& checks, FT_HANDLE& handle, const char* serial) {
  checks.Report("after FT_ResetDevice the bytes still loop back",
                FT_ResetDevice(handle) == FT_OK && Loopback(handle, 256, 3).empty());
  const FT_STATUS closed = FT_Close(handle);
  FT_HANDLE again = nullptr;
  const FT_STATUS opened = FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &again);
  const std::string fault = opened == FT_OK ? Loopback(again, 4096, 5) : std::string("not open");
  checks.Report("FT_Close and FT_OpenEx again: the device is open and loops bytes back",
                closed == FT_OK && opened == FT_OK && fault.empty(),
                Text("close %s, open %s; %s", Status(closed).c_str(), Status(opened).c_str(), fault.c_str()));
  if (opened == FT_OK) handle = again;
}

// Writes the bytes and waits until the receive queue holds them all; the queue's count.
DWORD WriteAndAwaitQueued(FT_HANDLE handle, DWORD length) {
  std::vector<uint8_t> bytes(length);
  for (DWORD i = 0; i < length; ++i) bytes[i] = PatternByte(i, 9);
  DWORD written = 0;
  DWORD queued = 0;
  if (FT_Write(handle, bytes.data(), length, &written) != FT_OK) return 0;
  const Clock::time_point start = Clock::now();
  while (FT_GetQueueStatus(handle, &queued) == FT_OK && queued < length && MsSince(start) < 3000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return queued;
}

void CheckQueueStatusAndPurge(Checks& checks, FT_HANDLE handle) {
  DWORD queued = WriteAndAwaitQueued(handle, 100);
  checks.Report("FT_GetQueueStatus counts the 100 bytes that came back", queued == 100, Text("%u queued", queued));
  DWORD rx = 0, tx = 1, events = 0;
  const FT_STATUS status = FT_GetStatus(handle, &rx, &tx, &events);
  checks.Report("FT_GetStatus: 100 bytes to read, none to send", status == FT_OK && rx == 100 && tx == 0,
                Text("%s, rx %u, tx %u", Status(status).c_str(), rx, tx));
  // QEMU's device reports CTS, DSR and DCD on a line that has no modem signals of its own.
  ULONG modem = 0;
  const FT_STATUS modemStatus = FT_GetModemStatus(handle, &modem);
  checks.Report("FT_GetModemStatus shows CTS, DSR and DCD, not RI, as the device reports them",
                modemStatus == FT_OK && (modem & 0xF0) == 0xB0,
                Text("%s, modem status 0x%04X", Status(modemStatus).c_str(), modem));

  const FT_STATUS purged = FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
  queued = 1;
  FT_GetQueueStatus(handle, &queued);
  checks.Report("FT_Purge of both queues empties the receive queue", purged == FT_OK && queued == 0,
                Text("%s, %u queued", Status(purged).c_str(), queued));
  checks.Expect("FT_Purge reaches the device as its two purge requests", "control 0x4000, value 0x1");
  checks.Expect("FT_Purge reaches the device as its two purge requests", "control 0x4000, value 0x2");
  checks.Report("after the purge only new bytes come back", Loopback(handle, 64, 11).empty());
}

bool AwaitEvent(EVENT_HANDLE* event, int waitMs) {
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += waitMs / 1000;
  until.tv_nsec += static_cast<long>(waitMs % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&event->eMutexVar);
  while (event->iVar == 0 && pthread_cond_timedwait(&event->eCondVar, &event->eMutexVar, &until) == 0) {
  }
  const bool signalled = event->iVar != 0;
  event->iVar = 0;
  pthread_mutex_unlock(&event->eMutexVar);
  return signalled;
}

void CheckEvents(Checks& checks, FT_HANDLE handle) {
  EVENT_HANDLE event;
  pthread_mutex_init(&event.eMutexVar, nullptr);
  pthread_cond_init(&event.eCondVar, nullptr);
  event.iVar = 0;
  const FT_STATUS armed = FT_SetEventNotification(handle, FT_EVENT_RXCHAR, &event);
  const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  DWORD written = 0;
  FT_Write(handle, const_cast<uint8_t*>(bytes), sizeof bytes, &written);
  const bool signalled = AwaitEvent(&event, 3000);
  DWORD raised = 0;
  const FT_STATUS looked = FT_GetEventStatus(handle, &raised);
  checks.Report("FT_EVENT_RXCHAR is signalled when bytes come, and FT_GetEventStatus names it",
                armed == FT_OK && signalled && looked == FT_OK && (raised & FT_EVENT_RXCHAR) != 0,
                Text("armed %s, signalled %d, events 0x%X", Status(armed).c_str(), signalled, raised));
  FT_SetEventNotification(handle, 0, nullptr);
  uint8_t back[10] = {};
  DWORD got = 0;
  checks.Report("the bytes that raised the event are read",
                FT_Read(handle, back, sizeof back, &got) == FT_OK && got == sizeof back &&
                    std::memcmp(back, bytes, got) == 0);
  pthread_cond_destroy(&event.eCondVar);
  pthread_mutex_destroy(&event.eMutexVar);
}

// A device that has nothing to send stays silent (QEMU's NAKs its IN transfers): a read ends
// on its read timeout, not on the driver's request timeout (the larger of the two timeouts).
void CheckReadTimeouts(Checks& checks, FT_HANDLE handle) {
  constexpr ULONG kReadTimeoutMs = 300;
  constexpr int kLateMs = 700;
  checks.Report("FT_SetTimeouts(300, 1000)", FT_SetTimeouts(handle, kReadTimeoutMs, 1000) == FT_OK);
  uint8_t back[20] = {};
  DWORD got = 99;
  Clock::time_point start = Clock::now();
  FT_STATUS status = FT_Read(handle, back, 10, &got);
  int tookMs = MsSince(start);
  checks.Report(Text("an idle FT_Read of 10 bytes ends on the read timeout with FT_OK and no byte (%d ms)", tookMs),
                status == FT_OK && got == 0 && tookMs >= 290 && tookMs < kLateMs,
                Text("%s, %u bytes after %d ms", Status(status).c_str(), got, tookMs));
  const uint8_t bytes[10] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  DWORD written = 0;
  FT_Write(handle, const_cast<uint8_t*>(bytes), sizeof bytes, &written);
  got = 0;
  start = Clock::now();
  status = FT_Read(handle, back, sizeof back, &got);
  tookMs = MsSince(start);
  checks.Report(Text("an FT_Read of 20 bytes when 10 come ends on the read timeout with FT_OK and the 10 (%d ms)", tookMs),
                status == FT_OK && got == 10 && std::memcmp(back, bytes, 10) == 0 && tookMs >= 290 && tookMs < kLateMs,
                Text("%s, %u bytes after %d ms", Status(status).c_str(), got, tookMs));
  FT_SetTimeouts(handle, 1000, 1000);
}

struct ReadOutcome {
  FT_STATUS status;
  DWORD got;
  uint8_t bytes[100];
};

// The device is pulled while a read waits for more bytes than came: the read returns with the
// bytes that came. Then it leaves the list, comes back when plugged in, and opens again.
void CheckUnplugAndReplug(Checks& checks, FT_HANDLE& handle, const char* serial) {
  FT_SetTimeouts(handle, 20000, 20000);
  const uint8_t bytes[10] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
  DWORD written = 0;
  FT_Write(handle, const_cast<uint8_t*>(bytes), sizeof bytes, &written);
  std::promise<ReadOutcome> promise;
  std::future<ReadOutcome> outcome = promise.get_future();
  std::thread reader([&promise, handle] {
    ReadOutcome read{};
    read.status = FT_Read(handle, read.bytes, sizeof read.bytes, &read.got);
    promise.set_value(read);
  });
  // The read has taken the 10 bytes and waits for the other 90 when the device goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Clock::time_point unplugged = Clock::now();
  AskHost("unplug");
  if (outcome.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
    checks.Report("a read blocked at the unplug returns", false, "still blocked 15 s after the unplug");
    std::fflush(stdout);
    std::_Exit(1);  // the reader thread cannot be joined
  }
  reader.join();
  const ReadOutcome read = outcome.get();
  const int tookMs = MsSince(unplugged);
  checks.Report(Text("a read blocked at the unplug returns at once with FT_OK and the 10 bytes that came (%d ms)", tookMs),
                read.status == FT_OK && read.got == 10 && std::memcmp(read.bytes, bytes, 10) == 0 && tookMs < 5000,
                Text("%s, %u bytes, %d ms after the unplug was asked for", Status(read.status).c_str(), read.got, tookMs));
  checks.Report("the unplugged device leaves the list", AwaitListed(serial, false, kLeavingMs));
  FT_Close(handle);
  AskHost("replug");
  if (!checks.Report("the device returns to the list when plugged in again", AwaitListed(serial, true, kListingMs))) {
    return;
  }
  FT_HANDLE again = nullptr;
  const FT_STATUS opened = FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &again);
  const bool configured = opened == FT_OK && FT_SetTimeouts(again, 1000, 1000) == FT_OK;
  const std::string fault = configured ? Loopback(again, 4096, 13) : std::string("not open");
  // Plugged into the same port, it is the same device to the library: a host's handle stays.
  checks.Report("it opens again by serial number, with the handle it had, and loops bytes back",
                fault.empty() && again == handle,
                Text("open %s, handle %p (was %p); %s", Status(opened).c_str(), again, handle, fault.c_str()));
  handle = configured ? again : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qemu_guest_checks SERIAL\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* serial = argv[1];
  const char* chosen = std::getenv("MIRELUSB_D2XX");
  const bool full = chosen != nullptr && std::strcmp(chosen, "full") == 0;
  Checks checks{full ? "full" : "classic", full};

  FT_HANDLE handle = CheckListAndOpen(checks, serial);
  if (handle == nullptr) return 1;
  CheckLineSettings(checks, handle);
  CheckLoopback(checks, handle, checks.full ? 100 : 0);
  CheckResetAndReopen(checks, handle, serial);
  if (checks.full) {
    CheckQueueStatusAndPurge(checks, handle);
    CheckEvents(checks, handle);
  }
  CheckReadTimeouts(checks, handle);
  CheckUnplugAndReplug(checks, handle, serial);
  if (handle != nullptr) checks.Report("FT_Close", FT_Close(handle) == FT_OK);
  return checks.failed == 0 ? 0 : 1;
}
