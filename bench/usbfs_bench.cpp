// SPDX-License-Identifier: MIT
// The library for real devices (libmirelusb.so, libusb-1.0) against a program written straight
// on libusb, on devices that umockdev emulates behind usbfs (libmirelsim-usbfs.so), each
// configuration in a process of its own (child_runs.h), the figures the medians of --runs runs
// (3) side by side:
//
// - idle open devices: 1, 4 and 16 (--devices=) devices open in the full profile, nothing
//   moving, for --seconds (3): the context switches (getrusage, every thread, the emulation's
//   own included) and the CPU time per second, against raw libusb with one bulk read of 4096
//   bytes pending per device (an asynchronous transfer submitted again from its callback, one
//   thread handling libusb's events). Each idle device answers its read with its status bytes
//   once per latency period (16 ms), as a real one does;
// - the classic round trip: FT_Write of 62 and 4096 bytes to a device in loopback and FT_Read of
//   them, against libusb_bulk_transfer of the same bytes out and back on another device, in
//   turns of 16 in one process; the ratio is the library's total time over raw libusb's.
//
// --only=idle or --only=roundtrip runs one part.
#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_runs.h"
#include "ftd2xx.h"
#include "mirelsim.h"
#include "support/sim_devices.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTransfer = 4096;
constexpr uint32_t kPacket = simdevices::kPacketSize;
constexpr uint32_t kStatusBytes = 2;
constexpr unsigned kTimeoutMs = 5000;
constexpr auto kWarmUp = std::chrono::milliseconds(500);

std::string Serial(const char* prefix, int index) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%04d", prefix, index);
  return text;
}

// Adds the devices, in loopback, and waits until the bus settled.
bool AddDevices(const char* prefix, int count, uint16_t vid, uint16_t pid) {
  for (int i = 1; i <= count; ++i) {
    const int id = simdevices::Add(Serial(prefix, i).c_str(), vid, pid);
    if (id == 0 || MirelSim_SetLoopback(id, 1) != 0) return false;
  }
  return simdevices::Settle(60000);
}

// Lists the devices through the library and opens those named prefix0001... by serial number.
bool OpenThroughLibrary(const char* prefix, int count, std::vector<FT_HANDLE>* handles) {
  DWORD listed = 0;
  if (FT_CreateDeviceInfoList(&listed) != FT_OK || !simdevices::Settle(60000) ||
      FT_CreateDeviceInfoList(&listed) != FT_OK) {
    return false;
  }
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(listed + 1);
  if (FT_GetDeviceInfoList(nodes.data(), &listed) != FT_OK) return false;
  for (int i = 1; i <= count; ++i) {
    std::string serial = Serial(prefix, i);
    FT_HANDLE handle = nullptr;
    if (FT_OpenEx(&serial[0], FT_OPEN_BY_SERIAL_NUMBER, &handle) != FT_OK) return false;
    handles->push_back(handle);
  }
  return true;
}

// The devices of the pair, opened through raw libusb with interface 0 claimed.
std::vector<libusb_device_handle*> OpenRaw(libusb_context* context, uint16_t vid, uint16_t pid, int count) {
  std::vector<libusb_device_handle*> handles;
  libusb_device** list = nullptr;
  const ssize_t listed = libusb_get_device_list(context, &list);
  for (ssize_t i = 0; i < listed && static_cast<int>(handles.size()) < count; ++i) {
    libusb_device_descriptor descriptor{};
    libusb_device_handle* handle = nullptr;
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0 || descriptor.idVendor != vid ||
        descriptor.idProduct != pid || libusb_open(list[i], &handle) != 0) {
      continue;
    }
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, 0) != 0) {
      libusb_close(handle);
      continue;
    }
    handles.push_back(handle);
  }
  if (listed >= 0) libusb_free_device_list(list, 1);
  return handles;
}

// ---- Idle open devices -----------------------------------------------------------------------

// Measures for `seconds` once the devices settled, and prints the figures.
void MeasureIdle(double seconds) {
  std::this_thread::sleep_for(kWarmUp);
  const ProcessFigures before = ReadProcessFigures();
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
  const uint32_t threads = ThreadCount();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
  const ProcessFigures used = ReadProcessFigures() - before;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  PrintResult({{"switches_per_s", used.contextSwitches / elapsed},
               {"cpu_per_s", used.cpuSeconds / elapsed},
               {"threads", threads}});
}

int IdleLibraryChild(int count, double seconds) {
  std::vector<FT_HANDLE> handles;
  if (!AddDevices("IDLE", count, simdevices::kVid, simdevices::kPid) || !OpenThroughLibrary("IDLE", count, &handles))
    return 1;
  MeasureIdle(seconds);
  for (FT_HANDLE handle : handles) FT_Close(handle);
  return 0;
}

// One read pending per device: each completion submits the transfer again.
void LIBUSB_CALL ReadAgain(libusb_transfer* transfer) {
  if (transfer->status != LIBUSB_TRANSFER_CANCELLED) libusb_submit_transfer(transfer);
}

int IdleRawChild(int count, double seconds) {
  libusb_context* context = nullptr;
  if (!AddDevices("RAW", count, simdevices::kUnservedVid, simdevices::kUnservedPid) || libusb_init(&context) != 0)
    return 1;
  std::vector<libusb_device_handle*> handles =
      OpenRaw(context, simdevices::kUnservedVid, simdevices::kUnservedPid, count);
  if (static_cast<int>(handles.size()) != count) return 1;
  std::vector<std::vector<unsigned char>> buffers(handles.size(), std::vector<unsigned char>(kTransfer));
  for (size_t i = 0; i < handles.size(); ++i) {
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(transfer, handles[i], simdevices::kInPipe, buffers[i].data(), kTransfer, ReadAgain,
                              nullptr, 0);
    if (libusb_submit_transfer(transfer) != 0) return 1;
  }
  std::thread events([context] {
    for (;;) libusb_handle_events(context);
  });
  events.detach();
  MeasureIdle(seconds);
  std::fflush(stdout);
  _Exit(0);  // the pending transfers and the event thread end with the process
}

// ---- The classic round trip ------------------------------------------------------------------

struct LibraryTrip {
  FT_HANDLE handle = nullptr;
  std::vector<uint8_t> in;
  bool operator()(const std::vector<uint8_t>& out) {
    DWORD written = 0, got = 0;
    const DWORD size = static_cast<DWORD>(out.size());
    return FT_Write(handle, const_cast<uint8_t*>(out.data()), size, &written) == FT_OK && written == size &&
           FT_Read(handle, in.data(), size, &got) == FT_OK && got == size;
  }
};

struct RawTrip {
  libusb_device_handle* handle = nullptr;
  std::vector<uint8_t> in;
  std::vector<unsigned char> transfer = std::vector<unsigned char>(kTransfer);
  bool operator()(const std::vector<uint8_t>& out) {
    int sent = 0;
    if (libusb_bulk_transfer(handle, simdevices::kOutPipe, const_cast<uint8_t*>(out.data()), static_cast<int>(out.size()),
                             &sent, kTimeoutMs) != 0 ||
        sent != static_cast<int>(out.size())) {
      return false;
    }
    for (size_t got = 0; got < out.size();) {
      int count = 0;
      if (libusb_bulk_transfer(handle, simdevices::kInPipe, transfer.data(), kTransfer, &count, kTimeoutMs) != 0)
        return false;
      for (uint32_t start = 0; start < static_cast<uint32_t>(count) && got < out.size(); start += kPacket) {
        const uint32_t length = std::min<uint32_t>(kPacket, static_cast<uint32_t>(count) - start);
        if (length <= kStatusBytes) continue;
        const size_t data = std::min<size_t>(length - kStatusBytes, out.size() - got);
        std::memcpy(in.data() + got, transfer.data() + start + kStatusBytes, data);
        got += data;
      }
    }
    return true;
  }
};

int RoundTripChild(int trips) {
  std::vector<FT_HANDLE> handles;
  libusb_context* context = nullptr;
  if (!AddDevices("TRIP", 1, simdevices::kVid, simdevices::kPid) ||
      !AddDevices("RAWTRIP", 1, simdevices::kUnservedVid, simdevices::kUnservedPid) ||
      !OpenThroughLibrary("TRIP", 1, &handles) || FT_SetBaudRate(handles[0], FT_BAUD_115200) != FT_OK ||
      FT_SetTimeouts(handles[0], 1000, 1000) != FT_OK || libusb_init(&context) != 0) {
    return 1;
  }
  std::vector<libusb_device_handle*> raw = OpenRaw(context, simdevices::kUnservedVid, simdevices::kUnservedPid, 1);
  if (raw.size() != 1) return 1;
  LibraryTrip library;
  library.handle = handles[0];
  RawTrip direct;
  direct.handle = raw[0];
  ChildResult result;
  constexpr int kTurn = 16;
  for (int size : {62, 4096}) {
    std::vector<uint8_t> out = simdevices::Counting(static_cast<size_t>(size), 7);
    library.in.assign(out.size(), 0);
    direct.in.assign(out.size(), 0);
    if (!library(out) || !direct(out)) return 1;  // the first of each, untimed
    std::chrono::duration<double> libraryTime{0}, rawTime{0};
    for (int done = 0; done < trips; done += kTurn) {
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < kTurn; ++i)
        if (!library(out)) return 1;
      const Clock::time_point middle = Clock::now();
      for (int i = 0; i < kTurn; ++i)
        if (!direct(out)) return 1;
      libraryTime += middle - start;
      rawTime += Clock::now() - middle;
    }
    if (library.in != out || direct.in != out) return 1;
    const std::string n = std::to_string(size);
    const double turns = trips / kTurn * kTurn;
    result["library_us_" + n] = libraryTime.count() * 1e6 / turns;
    result["raw_us_" + n] = rawTime.count() * 1e6 / turns;
    result["ratio_" + n] = libraryTime / rawTime;
  }
  PrintResult(result);
  for (libusb_device_handle* handle : raw) libusb_close(handle);
  FT_Close(handles[0]);
  return 0;
}

int Child(const ChildArguments& a) {
  if (a.kind == "idle-library") return IdleLibraryChild(a.count, a.seconds);
  if (a.kind == "idle-raw") return IdleRawChild(a.count, a.seconds);
  if (a.kind == "roundtrip") return RoundTripChild(a.count);
  return 2;
}

// ---- The parent ------------------------------------------------------------------------------

bool Idle(int runs, double seconds, const std::vector<int>& counts) {
  std::printf("Idle open devices, %.1f s: the library in the full profile against raw libusb with one read pending per device\n",
              seconds);
  std::printf("%8s %14s %14s %8s %12s %12s %9s %9s\n", "devices", "library sw/s", "raw sw/s", "ratio", "library CPU",
              "raw CPU", "lib thr", "raw thr");
  for (int count : counts) {
    const std::vector<std::string> args = {"", std::to_string(count), std::to_string(seconds)};
    std::vector<std::string> a = args, b = args;
    a[0] = "idle-library";
    b[0] = "idle-raw";
    const ChildResult library = MedianOfRuns(runs, a, "full");
    const ChildResult raw = MedianOfRuns(runs, b, "");
    if (library.empty() || raw.empty()) return false;
    const double rawSwitches = Figure(raw, "switches_per_s");
    std::printf("%8d %14.0f %14.0f %8.2f %12.4f %12.4f %9.0f %9.0f\n", count, Figure(library, "switches_per_s"),
                rawSwitches, rawSwitches > 0 ? Figure(library, "switches_per_s") / rawSwitches : 0,
                Figure(library, "cpu_per_s"), Figure(raw, "cpu_per_s"), Figure(library, "threads"),
                Figure(raw, "threads"));
  }
  return true;
}

bool RoundTrip(int runs, int trips) {
  std::printf("\nThe classic round trip (FT_Write, FT_Read) against libusb_bulk_transfer out and back, %d trips each in turns of 16\n",
              trips);
  std::printf("%8s %14s %14s %8s\n", "bytes", "library us", "raw us", "ratio");
  const ChildResult r = MedianOfRuns(runs, {"roundtrip", std::to_string(trips), "0"}, "classic");
  if (r.empty()) return false;
  for (const char* size : {"62", "4096"}) {
    const std::string n = size;
    std::printf("%8s %14.1f %14.1f %8.3f\n", size, Figure(r, ("library_us_" + n).c_str()), Figure(r, ("raw_us_" + n).c_str()),
                Figure(r, ("ratio_" + n).c_str()));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ChildArguments child;
  if (ReadChildArguments(argc, argv, &child)) return Child(child);
  const BenchOptions o = ReadBenchOptions(argc, argv, {1, 4, 16});
  const int trips = static_cast<int>(OptionValue(argc, argv, "trips", 320));
  std::printf("usbfs_bench: medians of %d runs, each in a process of its own\n\n", o.runs);
  bool ok = true;
  if (o.only.empty() || o.only == "idle") ok = ok && Idle(o.runs, o.seconds, o.devices);
  if (o.only.empty() || o.only == "roundtrip") ok = ok && RoundTrip(o.runs, trips);
  if (!ok) std::fprintf(stderr, "usbfs_bench: a run failed\n");
  return ok ? 0 : 1;
}
