// SPDX-License-Identifier: MIT
// What the library costs a host, on the simulated bus: a loopback round trip (FT_Write, then
// FT_Read of the same bytes) next to the same bytes moved straight through the driver's pipe
// handles, and the device list (FT_CreateDeviceInfoList plus FT_GetDeviceInfoList) with 1, 16
// and 127 ready devices. Each direct round trip reports, as its counter library_ratio, how many
// times longer the library's round trip of the same size took in the same run.
//
// At 115200 baud the write gap (22000 / rate ms, whole milliseconds) is 0, and all bytes are
// back before the read starts, so no read waits for its timeout: the figures are the library's
// own cost and that of the simulated driver below it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <type_traits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "adapter/full_profile_methods.h"
#include "call_counters.h"
#include "ftd2xx.h"
#include "management/setup.h"
#include "mirelsim.h"
#include "seam/driver_ioctl.h"
#include "seam/driver_port.h"
#include "support/sim_devices.h"

namespace {

using simdevices::kPacketSize;
using simdevices::Settle;
constexpr uint16_t kServedVid = simdevices::kVid;
constexpr uint16_t kServedPid = simdevices::kPid;
// A pair the library does not serve: the direct path has that device to itself.
constexpr uint16_t kOtherVid = simdevices::kUnservedVid;
constexpr uint16_t kOtherPid = simdevices::kUnservedPid;
constexpr uint32_t kReadTransfer = 4096;
// The OUT pipe takes the largest round trip in one write, as the IN pipe's transfers stay at 4 KiB.
constexpr uint32_t kWriteTransfer = 65536;
constexpr uint32_t kStatusBytes = 2;

int AddLoopbackDevice(uint16_t vid, uint16_t pid, const char* serial) {
  const int id = simdevices::Add(serial, vid, pid);
  const MirelSimPipe pipes[] = {{2, kReadTransfer, kPacketSize, simdevices::kInPipe},
                                {2, kWriteTransfer, kPacketSize, simdevices::kOutPipe}};
  if (id <= 0 || MirelSim_SetLoopback(id, 1) != 0 || MirelSim_SetPipes(id, pipes, 2) != 0) return 0;
  return id;
}

DWORD ListDevices(std::vector<FT_DEVICE_LIST_INFO_NODE>* nodes) {
  DWORD count = 0;
  if (FT_CreateDeviceInfoList(&count) != FT_OK) return 0;
  nodes->resize(count != 0 ? count : 1);
  return FT_GetDeviceInfoList(nodes->data(), &count) == FT_OK ? count : 0;
}

// The device the library serves, open at 115200 baud with a read timeout of 20 ms; null when
// it could not be set up.
FT_HANDLE LibraryDevice() {
  static FT_HANDLE handle = [] {
    FT_HANDLE opened = nullptr;
    DWORD count = 0;
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
    if (AddLoopbackDevice(kServedVid, kServedPid, "BENCH0001") == 0 || FT_CreateDeviceInfoList(&count) != FT_OK ||
        !Settle() || ListDevices(&nodes) == 0 ||
        FT_OpenEx(const_cast<char*>("BENCH0001"), FT_OPEN_BY_SERIAL_NUMBER, &opened) != FT_OK ||
        FT_SetBaudRate(opened, FT_BAUD_115200) != FT_OK || FT_SetTimeouts(opened, 20, 20) != FT_OK) {
      return FT_HANDLE{nullptr};
    }
    return opened;
  }();
  return handle;
}

// A pair that the benchmark registers with the full profile's device methods, so that one run
// has a device of each profile's methods behind the same exports.
constexpr uint16_t kFullVid = 0x1209;
constexpr uint16_t kFullPid = 0x0001;

// Opens a loopback device of the full pair as LibraryDevice opens its own; null when it could not.
FT_HANDLE OpenFullDevice(const char* serial) {
  static const bool registered = [] {
    const DeviceMethods methods = FullProfile_DeviceMethods();
    return LibraryDevice() != nullptr && USBDeviceIO_RegisterVIDPID(kFullVid, kFullPid, &methods) == ResultOk;
  }();
  FT_HANDLE opened = nullptr;
  DWORD count = 0;
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
  if (!registered || AddLoopbackDevice(kFullVid, kFullPid, serial) == 0 || FT_CreateDeviceInfoList(&count) != FT_OK ||
      !Settle() || ListDevices(&nodes) == 0 ||
      FT_OpenEx(const_cast<char*>(serial), FT_OPEN_BY_SERIAL_NUMBER, &opened) != FT_OK ||
      FT_SetBaudRate(opened, FT_BAUD_115200) != FT_OK || FT_SetTimeouts(opened, 20, 20) != FT_OK) {
    return nullptr;
  }
  return opened;
}

// The full profile's round-trip device (its background reader runs from the open on).
FT_HANDLE FullDevice() {
  static FT_HANDLE handle = OpenFullDevice("FULL0001");
  return handle;
}

// A configured device of a pair nobody serves, with a handle on each of its bulk pipes.
struct DirectPipes {
  SysHandle reader = SYS_INVALID_HANDLE;
  SysHandle writer = SYS_INVALID_HANDLE;
};

SysHandle OpenPipe(const std::u16string& path, uint8_t endpoint, uint32_t access, uint32_t share) {
  SysHandle pipe = Sys_DriverOpen(path.c_str(), access, share);
  uint32_t returned = 0;
  if (pipe != SYS_INVALID_HANDLE && !Sys_DriverControl(pipe, IoctlBindPipe, &endpoint, 1, nullptr, 0, &returned)) {
    Sys_DriverClose(pipe);
    return SYS_INVALID_HANDLE;
  }
  return pipe;
}

const DirectPipes& Direct() {
  static DirectPipes pipes = [] {
    DirectPipes opened;
    const int id = AddLoopbackDevice(kOtherVid, kOtherPid, "DIRECT01");
    char narrow[256] = {};
    if (id == 0 || MirelSim_InterfacePath(id, narrow, sizeof narrow) == 0) return opened;
    const std::u16string path(narrow, narrow + std::strlen(narrow));
    SysHandle device = Sys_DriverOpen(path.c_str(), SYS_ACCESS_READ | SYS_ACCESS_WRITE, SYS_SHARE_READ | SYS_SHARE_WRITE);
    ConfigurationRequest configuration{};
    configuration.word1 = 1;
    configuration.transferSize = kReadTransfer;
    uint32_t returned = 0;
    if (device == SYS_INVALID_HANDLE ||
        !Sys_DriverControl(device, IoctlSetConfiguration, &configuration, sizeof configuration, nullptr, 0, &returned)) {
      return opened;
    }
    opened.reader = OpenPipe(path, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ);
    opened.writer = OpenPipe(path, 0x02, SYS_ACCESS_WRITE, SYS_SHARE_WRITE);
    return opened;
  }();
  return pipes;
}

// The library's time per round trip, by size, for the ratio the direct round trip reports.
std::map<int64_t, double> g_libraryNsPerTrip;

double NsPerIteration(const benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return state.iterations() != 0 ? elapsed.count() / static_cast<double>(state.iterations()) : 0.0;
}

std::vector<uint8_t> Pattern(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

// Runs a counted sample of round trips and reports its counts per round trip; false when a
// round trip failed.
constexpr int kCountedTrips = 200;

template <class Trip>
bool ReportCounts(benchmark::State& state, Trip trip) {
  if (!CallCounters_Available()) return true;  // nothing is reported where nothing is counted
  CallCounters_Start();
  bool ok = true;
  for (int i = 0; i < kCountedTrips && ok; ++i) ok = trip();
  const CallCounts counts = CallCounters_Stop();
  state.counters["allocs_per_trip"] = static_cast<double>(counts.allocations) / kCountedTrips;
  state.counters["mutex_locks_per_trip"] = static_cast<double>(counts.mutexLocks) / kCountedTrips;
  return ok;
}

// One round trip of `size` bytes through the library: FT_Write, then FT_Read of the same bytes.
struct LibraryTrip {
  FT_HANDLE handle;
  std::vector<uint8_t> out;
  std::vector<uint8_t> in;
  explicit LibraryTrip(size_t size, FT_HANDLE device = LibraryDevice()) : handle(device), out(Pattern(size)), in(size) {}
  bool Ready() const { return handle != nullptr; }
  bool operator()() {
    const DWORD size = static_cast<DWORD>(out.size());
    DWORD written = 0, got = 0;
    return FT_Write(handle, out.data(), size, &written) == FT_OK && written == size &&
           FT_Read(handle, in.data(), size, &got) == FT_OK && got == size;
  }
};

// The same bytes written and read straight through the simulated driver's pipe handles.
struct DirectTrip {
  const DirectPipes& pipes = Direct();
  std::vector<uint8_t> out;
  std::vector<uint8_t> in;
  std::vector<uint8_t> transfer = std::vector<uint8_t>(kReadTransfer);
  explicit DirectTrip(size_t size) : out(Pattern(size)), in(size) {}
  bool Ready() const { return pipes.reader != SYS_INVALID_HANDLE && pipes.writer != SYS_INVALID_HANDLE; }
  bool operator()() {
    const uint32_t size = static_cast<uint32_t>(out.size());
    uint32_t sent = 0;
    if (!Sys_DriverWrite(pipes.writer, out.data(), size, &sent) || sent != size) return false;
    // Each transfer brings one or more packets of 64 bytes (the last may be short), each the two
    // status bytes and then up to 62 data bytes.
    for (uint32_t got = 0; got < size;) {
      uint32_t count = 0;
      if (!Sys_DriverRead(pipes.reader, transfer.data(), kReadTransfer, 0, &count) || count <= kStatusBytes) {
        return false;
      }
      for (uint32_t start = 0; start < count && got < size; start += kPacketSize) {
        const uint32_t length = std::min(kPacketSize, count - start);
        if (length <= kStatusBytes) continue;
        const uint32_t data = std::min(length - kStatusBytes, size - got);
        std::memcpy(in.data() + got, transfer.data() + start + kStatusBytes, data);
        got += data;
      }
    }
    return true;
  }
};

// Times the round trips of one kind; the direct one also reports library_ratio.
template <class Trip>
void RoundTrip(benchmark::State& state) {
  Trip trip(static_cast<size_t>(state.range(0)));
  if (!trip.Ready()) return state.SkipWithError("the device or the pipes could not be opened");
  if (!ReportCounts(state, std::ref(trip))) return state.SkipWithError("a round trip failed");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!trip()) return state.SkipWithError("a round trip failed");
  }
  const double ns = NsPerIteration(state, start);
  if (std::is_same<Trip, LibraryTrip>::value) {
    g_libraryNsPerTrip[state.range(0)] = ns;
  } else if (auto library = g_libraryNsPerTrip.find(state.range(0)); library != g_libraryNsPerTrip.end() && ns > 0) {
    state.counters["library_ratio"] = library->second / ns;
  }
  if (trip.in != trip.out) state.SkipWithError("the bytes came back changed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void LibraryRoundTrip(benchmark::State& state) { RoundTrip<LibraryTrip>(state); }
void DirectRoundTrip(benchmark::State& state) { RoundTrip<DirectTrip>(state); }

// The two round trips in turns of kTurn each, timed apiece, so that a machine whose speed drifts
// (a shared one) slows both alike: library_ratio is the library's total over the direct total.
constexpr int kTurn = 32;

void InterleavedRatio(benchmark::State& state) {
  LibraryTrip library(static_cast<size_t>(state.range(0)));
  DirectTrip direct(static_cast<size_t>(state.range(0)));
  if (!library.Ready() || !direct.Ready()) return state.SkipWithError("the device or the pipes could not be opened");
  std::chrono::duration<double, std::nano> libraryTime{0}, directTime{0};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTurn; ++i) {
      if (!library()) return state.SkipWithError("a round trip failed");
    }
    auto middle = std::chrono::steady_clock::now();
    for (int i = 0; i < kTurn; ++i) {
      if (!direct()) return state.SkipWithError("a round trip failed");
    }
    auto end = std::chrono::steady_clock::now();
    libraryTime += middle - start;
    directTime += end - middle;
  }
  if (library.in != library.out || direct.in != direct.out) return state.SkipWithError("the bytes came back changed");
  if (directTime.count() > 0) state.counters["library_ratio"] = libraryTime / directTime;
}

// The full profile's device methods against the classic ones, through the same exports, in
// turns of kTurn round trips each: full_ratio is the full profile's total over the classic total.
void FullVsClassic(benchmark::State& state) {
  LibraryTrip classic(static_cast<size_t>(state.range(0)));
  LibraryTrip full(static_cast<size_t>(state.range(0)), FullDevice());
  if (!classic.Ready() || !full.Ready()) return state.SkipWithError("the devices could not be opened");
  std::chrono::duration<double, std::nano> fullTime{0}, classicTime{0};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTurn; ++i) {
      if (!full()) return state.SkipWithError("a full round trip failed");
    }
    auto middle = std::chrono::steady_clock::now();
    for (int i = 0; i < kTurn; ++i) {
      if (!classic()) return state.SkipWithError("a classic round trip failed");
    }
    auto end = std::chrono::steady_clock::now();
    fullTime += middle - start;
    classicTime += end - middle;
  }
  if (full.in != full.out || classic.in != classic.out) return state.SkipWithError("the bytes came back changed");
  if (classicTime.count() > 0) state.counters["full_ratio"] = fullTime / classicTime;
  state.counters["full_us"] = fullTime.count() / 1000.0 / static_cast<double>(state.iterations() * kTurn);
  state.counters["classic_us"] = classicTime.count() / 1000.0 / static_cast<double>(state.iterations() * kTurn);
}

// FT_Close of `range(0)` open devices with the full profile's methods (each with its background
// reader waiting in a transfer), all of them per iteration; they are opened again untimed.
void FullClose(benchmark::State& state) {
  static std::vector<std::string> serials;
  const size_t wanted = static_cast<size_t>(state.range(0));
  std::vector<FT_HANDLE> handles;
  for (size_t i = 0; i < wanted; ++i) {
    if (i == serials.size()) serials.push_back("CLOSE" + std::to_string(i + 1));
    FT_HANDLE handle = OpenFullDevice(serials[i].c_str());
    if (handle == nullptr) return state.SkipWithError("a device could not be opened");
    handles.push_back(handle);
  }
  for (auto _ : state) {
    for (FT_HANDLE handle : handles) {
      if (FT_Close(handle) != FT_OK) return state.SkipWithError("a close failed");
    }
    state.PauseTiming();
    for (size_t i = 0; i < wanted; ++i) {
      if (FT_OpenEx(const_cast<char*>(serials[i].c_str()), FT_OPEN_BY_SERIAL_NUMBER, &handles[i]) != FT_OK) {
        return state.SkipWithError("a device could not be opened again");
      }
    }
    // The readers are waiting in their transfers, as a host's idle devices are.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.ResumeTiming();
  }
  for (FT_HANDLE handle : handles) FT_Close(handle);
}

// Devices of the served pair besides the library's loopback device; plugged in or pulled out
// so that exactly `ready` devices are listed.
bool MakeReady(uint32_t ready) {
  static std::vector<int> extra;
  static uint32_t plugged = 0;
  if (LibraryDevice() == nullptr || ready == 0) return false;
  const uint32_t wanted = ready - 1;
  for (; plugged > wanted; --plugged) MirelSim_Unplug(extra[plugged - 1]);
  for (; plugged < wanted; ++plugged) {
    if (plugged < extra.size()) {
      MirelSim_Plug(extra[plugged]);
      continue;
    }
    const std::string serial = "LIST" + std::to_string(plugged + 1);
    const int id = simdevices::Add(serial.c_str());
    if (id <= 0) return false;
    extra.push_back(id);
  }
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
  return Settle() && ListDevices(&nodes) == ready;
}

void DeviceList(benchmark::State& state) {
  const DWORD ready = static_cast<DWORD>(state.range(0));
  if (!MakeReady(ready)) return state.SkipWithError("the devices did not come up");
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(ready);
  for (auto _ : state) {
    DWORD count = 0;
    if (FT_CreateDeviceInfoList(&count) != FT_OK || count != ready ||
        FT_GetDeviceInfoList(nodes.data(), &count) != FT_OK) {
      return state.SkipWithError("the list changed");
    }
  }
  state.counters["devices"] = ready;
}

// ---- A streaming host on a paced line -----------------------------------------------------------
// A writer thread and a reader thread, as a streaming host has them, move about two seconds of
// the line's bytes through a paced loopback device at the given rate, 8N1; line_fraction is the
// bytes per second that came back over the line's 8N1 rate (rate / 10 bytes per second).
constexpr uint32_t kStreamChunk = 512;
constexpr double kStreamSeconds = 2.0;

FT_HANDLE PacedDevice() {
  static FT_HANDLE handle = [] {
    FT_HANDLE opened = nullptr;
    const int id = AddLoopbackDevice(kServedVid, kServedPid, "PACED0001");
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes;
    DWORD count = 0;
    if (id == 0 || MirelSim_SetPacing(id, 1) != 0 || FT_CreateDeviceInfoList(&count) != FT_OK || !Settle() ||
        ListDevices(&nodes) == 0 ||
        FT_OpenEx(const_cast<char*>("PACED0001"), FT_OPEN_BY_SERIAL_NUMBER, &opened) != FT_OK ||
        FT_SetDataCharacteristics(opened, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE) != FT_OK ||
        FT_SetTimeouts(opened, 1000, 10000) != FT_OK) {
      return FT_HANDLE{nullptr};
    }
    return opened;
  }();
  return handle;
}

void PacedStream(benchmark::State& state) {
  const FT_HANDLE handle = PacedDevice();
  const auto rate = static_cast<ULONG>(state.range(0));
  if (handle == nullptr || FT_SetBaudRate(handle, rate) != FT_OK) {
    return state.SkipWithError("the paced device could not be opened");
  }
  const double lineBytesPerSecond = rate / 10.0;
  const std::vector<uint8_t> out = Pattern(static_cast<size_t>(lineBytesPerSecond * kStreamSeconds));
  std::vector<uint8_t> in(out.size());
  double seconds = 0;
  for (auto _ : state) {
    bool wrote = true;
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&] {
      for (size_t at = 0; at < out.size() && wrote; at += kStreamChunk) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(kStreamChunk, out.size() - at));
        DWORD written = 0;
        wrote = FT_Write(handle, const_cast<uint8_t*>(out.data() + at), chunk, &written) == FT_OK && written == chunk;
      }
    });
    size_t got = 0;
    while (got < in.size()) {
      DWORD count = 0;
      if (FT_Read(handle, in.data() + got, static_cast<DWORD>(in.size() - got), &count) != FT_OK) break;
      if (count == 0 && !wrote) break;
      got += count;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    writer.join();
    if (!wrote || got != in.size()) return state.SkipWithError("the stream lost bytes");
  }
  if (in != out) return state.SkipWithError("the bytes came back changed");
  state.counters["line_fraction"] = seconds > 0 ? static_cast<double>(out.size()) / seconds / lineBytesPerSecond : 0;
  state.counters["bytes"] = static_cast<double>(out.size());
}

BENCHMARK(LibraryRoundTrip)->Arg(62)->Arg(4096)->Arg(65536);
BENCHMARK(DirectRoundTrip)->Arg(62)->Arg(4096)->Arg(65536);
BENCHMARK(InterleavedRatio)->Arg(62)->Arg(4096)->Arg(65536);
BENCHMARK(DeviceList)->Arg(1)->Arg(16)->Arg(127);
// After DeviceList: their devices are listed too.
BENCHMARK(FullVsClassic)->Arg(62)->Arg(4096)->Arg(65536);
BENCHMARK(FullClose)->Arg(1)->Arg(127)->Unit(benchmark::kMicrosecond);
// Last: its device would change the DeviceList counts.
BENCHMARK(PacedStream)->Arg(9600)->Arg(115200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The figures are the classic profile's unless the environment chooses another (the Linux
// libraries serve the full one by default).
int main(int argc, char** argv) {
  setenv("MIRELUSB_D2XX", "classic", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
