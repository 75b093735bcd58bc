// SPDX-License-Identifier: MIT
// What a rack of devices costs, on the simulated bus, each configuration in a process of its own
// (child_runs.h), the figures the medians of --runs runs (3) side by side:
//
// - the rack: 1, 16 and 127 (--devices=) open devices in loopback on lines paced at 115200 baud,
//   8N1, each streamed by a writer thread (writes of 512 bytes, as fast as the line takes them)
//   and a reader thread (reads of 512 bytes) for --seconds (3), through the library in the
//   classic and the full profile and, as the floor, by the same threads straight on the simulated
//   driver's pipes. Each prints the CPU time per second of streaming (all threads; the ratio to
//   the floor's), the bytes lost per device (written, never read back: the device's receive
//   buffer overflowed while nobody read), the threads and the resident memory;
// - FT_Close of one open device (the median of 20) and of all 127 open devices, in each profile,
//   beside the floor of a close that ends a thread waiting in a transfer: the same reads straight
//   on the simulated driver's pipe, cancelled, and the thread's word that it ends;
// - listing 127 devices (FT_CreateDeviceInfoList and FT_GetDeviceInfoList, the mean of 200) in
//   each profile, and full over classic.
//
// --only=rack, --only=close or --only=list runs one part.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_runs.h"
#include "ftd2xx.h"
#include "mirelsim.h"
#include "runtime/hand_over.h"
#include "seam/driver_ioctl.h"
#include "seam/driver_port.h"
#include "support/sim_devices.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kChunk = 512;          // each write, and each read of the library's reader
constexpr uint32_t kTransfer = 4096;      // each read of the floor's reader: one IN transfer
constexpr uint32_t kPacket = simdevices::kPacketSize;
constexpr uint32_t kStatusBytes = 2;
constexpr uint16_t kDivisor115200 = 26;   // 3 MHz / 26: 115384 baud, FTDI's nearest divisor
constexpr uint16_t kFormat8N1 = 8;        // 8 data bits, no parity, one stop bit
constexpr uint8_t kSetBaudRate = 3;       // FTDI's vendor requests
constexpr uint8_t kSetData = 4;
constexpr ULONG kReadTimeoutMs = 100;
constexpr ULONG kWriteTimeoutMs = 5000;
constexpr auto kWarmUp = std::chrono::milliseconds(500);
constexpr auto kQuiet = std::chrono::milliseconds(300);  // the drain ends after this long without a byte

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Serial(const char* prefix, int index) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%04d", prefix, index);
  return text;
}

// Adds `count` devices RACK0001...; those that stream are in loopback on a paced line.
bool AddDevices(int count, bool streaming) {
  for (int i = 1; i <= count; ++i) {
    const int id = simdevices::Add(Serial("RACK", i).c_str());
    if (id == 0) return false;
    if (streaming && (MirelSim_SetLoopback(id, 1) != 0 || MirelSim_SetPacing(id, 1) != 0)) return false;
  }
  return true;
}

// Lists the devices through the library until all `count` are ready, and reads the list (the
// classic profile keeps a device's settings from its listing on).
bool ListThroughLibrary(int count) {
  DWORD listed = 0;
  if (FT_CreateDeviceInfoList(&listed) != FT_OK || !simdevices::Settle(60000) ||
      FT_CreateDeviceInfoList(&listed) != FT_OK || listed != static_cast<DWORD>(count)) {
    return false;
  }
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(listed);
  return FT_GetDeviceInfoList(nodes.data(), &listed) == FT_OK;
}

// ---- The rack ------------------------------------------------------------------------------------

// One device's two ends: through the library, or straight on the driver's pipes.
class Ends {
 public:
  virtual ~Ends() = default;
  // False when the device could not be opened and set up.
  virtual bool Open(int index) = 0;
  // Writes the chunk; false when the write failed.
  virtual bool Write(const uint8_t* bytes, uint32_t count) = 0;
  // Reads and returns the data bytes that came (possibly none); -1 when the read failed.
  virtual int Read() = 0;
};

class LibraryEnds : public Ends {
 public:
  ~LibraryEnds() override {
    if (handle_ != nullptr) FT_Close(handle_);
  }
  bool Open(int index) override {
    std::string serial = Serial("RACK", index);
    return FT_OpenEx(&serial[0], FT_OPEN_BY_SERIAL_NUMBER, &handle_) == FT_OK &&
           FT_SetBaudRate(handle_, FT_BAUD_115200) == FT_OK &&
           FT_SetDataCharacteristics(handle_, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE) == FT_OK &&
           FT_SetTimeouts(handle_, kReadTimeoutMs, kWriteTimeoutMs) == FT_OK;
  }
  bool Write(const uint8_t* bytes, uint32_t count) override {
    DWORD written = 0;
    return FT_Write(handle_, const_cast<uint8_t*>(bytes), count, &written) == FT_OK && written == count;
  }
  int Read() override {
    DWORD got = 0;
    return FT_Read(handle_, in_, kChunk, &got) == FT_OK ? static_cast<int>(got) : -1;
  }

 private:
  FT_HANDLE handle_ = nullptr;
  uint8_t in_[kChunk];
};

// The driver's side of what the library does at open: the configuration, the line (FTDI's
// vendor requests for the rate and the format), a handle on each bulk pipe.
class DriverEnds : public Ends {
 public:
  ~DriverEnds() override {
    for (SysHandle handle : {reader_, writer_, device_})
      if (handle != SYS_INVALID_HANDLE) Sys_DriverClose(handle);
  }
  bool Open(int index) override {
    const std::string narrow = simdevices::PathOf(index);
    path_.assign(narrow.begin(), narrow.end());
    device_ = Sys_DriverOpen(path_.c_str(), SYS_ACCESS_READ | SYS_ACCESS_WRITE, SYS_SHARE_READ | SYS_SHARE_WRITE);
    ConfigurationRequest configuration{};
    configuration.word1 = 1;
    configuration.transferSize = kTransfer;
    if (device_ == SYS_INVALID_HANDLE ||
        !Sys_DriverControl(device_, IoctlSetConfiguration, &configuration, sizeof configuration, nullptr, 0, nullptr) ||
        !Vendor(kSetBaudRate, kDivisor115200) || !Vendor(kSetData, kFormat8N1)) {
      return false;
    }
    reader_ = Pipe(simdevices::kInPipe, SYS_ACCESS_READ);
    writer_ = Pipe(simdevices::kOutPipe, SYS_ACCESS_WRITE);
    return reader_ != SYS_INVALID_HANDLE && writer_ != SYS_INVALID_HANDLE;
  }
  // Cancels the read under way on the IN pipe.
  bool CancelRead() { return Sys_DriverCancel(reader_); }
  bool Write(const uint8_t* bytes, uint32_t count) override {
    uint32_t sent = 0;
    return Sys_DriverWrite(writer_, bytes, count, &sent) && sent == count;
  }
  // One IN transfer: packets of the status bytes and up to 62 data bytes.
  int Read() override {
    uint32_t count = 0;
    if (!Sys_DriverRead(reader_, transfer_, kTransfer, 0, &count)) return -1;
    int data = 0;
    for (uint32_t start = 0; start < count; start += kPacket) {
      const uint32_t length = std::min(kPacket, count - start);
      if (length > kStatusBytes) data += static_cast<int>(length - kStatusBytes);
    }
    return data;
  }

 private:
  bool Vendor(uint8_t request, uint16_t value) {
    VendorRequestRecord record{};
    record.requestFlags = 0x00010000;
    record.requestType = 2;
    record.request = request;
    record.value = value;
    return Sys_DriverControl(device_, IoctlVendorRequest, &record, sizeof record, nullptr, 0, nullptr);
  }
  SysHandle Pipe(uint8_t endpoint, uint32_t access) {
    SysHandle pipe = Sys_DriverOpen(path_.c_str(), access, SYS_SHARE_READ | SYS_SHARE_WRITE);
    if (pipe != SYS_INVALID_HANDLE && !Sys_DriverControl(pipe, IoctlBindPipe, &endpoint, 1, nullptr, 0, nullptr)) {
      Sys_DriverClose(pipe);
      return SYS_INVALID_HANDLE;
    }
    return pipe;
  }

  std::u16string path_;
  SysHandle device_ = SYS_INVALID_HANDLE;
  SysHandle reader_ = SYS_INVALID_HANDLE;
  SysHandle writer_ = SYS_INVALID_HANDLE;
  uint8_t transfer_[kTransfer];
};

struct Stream {
  std::unique_ptr<Ends> ends;
  uint64_t written = 0;
  uint64_t read = 0;
  bool failed = false;
};

// The writer: chunk after chunk until told to stop.
void Write(Stream* stream, const std::atomic<bool>* stop) {
  std::vector<uint8_t> chunk = simdevices::Counting(kChunk);
  while (!stop->load()) {
    if (!stream->ends->Write(chunk.data(), kChunk)) {
      stream->failed = true;
      return;
    }
    stream->written += kChunk;
  }
}

// The reader: until the writers stopped and nothing came for kQuiet.
void Read(Stream* stream, const std::atomic<bool>* stop) {
  Clock::time_point last = Clock::now();
  for (;;) {
    const int got = stream->ends->Read();
    if (got < 0) {
      stream->failed = true;
      return;
    }
    if (got > 0) {
      stream->read += static_cast<uint64_t>(got);
      last = Clock::now();
    } else if (stop->load() && Clock::now() - last >= kQuiet) {
      return;
    }
  }
}

int RackChild(bool floor, int count, double seconds) {
  if (!AddDevices(count, true) || (!floor && !ListThroughLibrary(count))) return 1;
  std::vector<Stream> streams(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Stream& stream = streams[static_cast<size_t>(i)];
    stream.ends = floor ? std::unique_ptr<Ends>(new DriverEnds) : std::unique_ptr<Ends>(new LibraryEnds);
    if (!stream.ends->Open(i + 1)) {
      std::fprintf(stderr, "rack_bench: device %d could not be opened\n", i + 1);
      return 1;
    }
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (Stream& stream : streams) {
    threads.emplace_back(Read, &stream, &stop);
    threads.emplace_back(Write, &stream, &stop);
  }
  std::this_thread::sleep_for(kWarmUp);
  const ProcessFigures before = ReadProcessFigures();
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
  const uint32_t threadCount = ThreadCount();
  const double resident = ResidentMiB();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
  const ProcessFigures used = ReadProcessFigures() - before;
  const double elapsed = SecondsSince(start);
  stop.store(true);
  for (std::thread& thread : threads) thread.join();
  uint64_t lost = 0, moved = 0;
  for (const Stream& stream : streams) {
    if (stream.failed) {
      std::fprintf(stderr, "rack_bench: a transfer failed\n");
      return 1;
    }
    lost += stream.written - std::min(stream.written, stream.read);
    moved += stream.read;
  }
  PrintResult({{"cpu_per_s", used.cpuSeconds / elapsed},
               {"lost_per_device", static_cast<double>(lost) / count},
               {"bytes_per_s_per_device", static_cast<double>(moved) / count / (elapsed + kWarmUp.count() / 1000.0)},
               {"threads", threadCount},
               {"resident_mib", resident}});
  return 0;
}

// ---- FT_Close and the listing ----------------------------------------------------------------

// Times the end of open devices: of one (the median of 20, each opened afresh) and of all
// `count` in turn. open(index) opens device `index` (1 on), end(index) ends it, both false when
// they failed; each opened device settles for 50 ms first (the full profile's reader waits in
// its transfer). untimed(index) runs after the timing, for what the end leaves.
template <class Open, class End, class Untimed>
int TimeEnds(int count, const Open& open, const End& end, const Untimed& untimed) {
  auto openSettled = [&](int from, int to) {
    for (int i = from; i <= to; ++i) {
      if (!open(i)) return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
  };
  std::vector<double> oneUs;
  for (int i = 0; i < 20; ++i) {
    if (!openSettled(1, 1)) return 1;
    const Clock::time_point start = Clock::now();
    const bool ended = end(1);
    oneUs.push_back(SecondsSince(start) * 1e6);
    untimed(1);
    if (!ended) return 1;
  }
  std::sort(oneUs.begin(), oneUs.end());
  if (!openSettled(1, count)) return 1;
  const Clock::time_point start = Clock::now();
  bool ended = true;
  for (int i = 1; i <= count; ++i) ended = end(i) && ended;
  const double allMs = SecondsSince(start) * 1e3;
  for (int i = 1; i <= count; ++i) untimed(i);
  if (!ended) return 1;
  PrintResult({{"close_one_us", oneUs[oneUs.size() / 2]}, {"close_all_ms", allMs}});
  return 0;
}

int CloseChild(int count) {
  if (!AddDevices(count, false) || !ListThroughLibrary(count)) return 1;
  std::vector<FT_HANDLE> handles(static_cast<size_t>(count) + 1);
  auto open = [&](int i) {
    std::string serial = Serial("RACK", i);
    return FT_OpenEx(&serial[0], FT_OPEN_BY_SERIAL_NUMBER, &handles[i]) == FT_OK;
  };
  return TimeEnds(count, open, [&](int i) { return FT_Close(handles[i]) == FT_OK; }, [](int) {});
}

// The floor of CloseChild: each device's reader thread reads on the driver's pipe one transfer
// after another (an idle device answers one every latency period with its status bytes), as the
// full profile's does. The end asks it to stop, cancels its read, hands its processor over for a
// moment as the library does (runtime/hand_over.h), then waits for the thread's word that it
// ends, cancelling again after each 1 ms for a read that began after the cancel. The thread is
// joined after the timing: the library's reader threads are never joined.
int CancelChild(int count) {
  if (!AddDevices(count, false)) return 1;
  struct Reading {
    DriverEnds ends;
    std::atomic<bool> stop{false};
    std::atomic<bool> returned{false};  // the thread's last read returned
    std::promise<void> ended;
    std::thread thread;
  };
  std::vector<std::unique_ptr<Reading>> readers(static_cast<size_t>(count) + 1);
  auto open = [&](int i) {
    readers[i] = std::make_unique<Reading>();
    Reading* r = readers[i].get();
    if (!r->ends.Open(i)) return false;
    r->thread = std::thread([r] {
      while (!r->stop.load()) r->ends.Read();
      r->returned.store(true);
      r->ended.set_value();
    });
    return true;
  };
  auto end = [&](int i) {
    Reading* r = readers[i].get();
    std::future<void> ended = r->ended.get_future();
    r->stop.store(true);
    bool cancelled = r->ends.CancelRead();
    if (!HandOverUntil([r] { return r->returned.load(); })) {
      while (ended.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        cancelled = r->ends.CancelRead() && cancelled;
      }
    }
    return cancelled;
  };
  auto join = [&](int i) {
    if (readers[i] && readers[i]->thread.joinable()) readers[i]->thread.join();
    readers[i].reset();
  };
  return TimeEnds(count, open, end, join);
}

int ListChild(int count) {
  if (!AddDevices(count, false) || !ListThroughLibrary(count)) return 1;
  std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(static_cast<size_t>(count));
  constexpr int kListings = 200;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kListings; ++i) {
    DWORD listed = 0;
    if (FT_CreateDeviceInfoList(&listed) != FT_OK || listed != static_cast<DWORD>(count) ||
        FT_GetDeviceInfoList(nodes.data(), &listed) != FT_OK) {
      return 1;
    }
  }
  PrintResult({{"list_us", SecondsSince(start) * 1e6 / kListings}});
  return 0;
}

int Child(const ChildArguments& a) {
  if (a.kind == "floor" || a.kind == "library") return RackChild(a.kind == "floor", a.count, a.seconds);
  if (a.kind == "close") return CloseChild(a.count);
  if (a.kind == "cancel") return CancelChild(a.count);
  if (a.kind == "list") return ListChild(a.count);
  return 2;
}

// ---- The parent ------------------------------------------------------------------------------

const char* const kProfiles[] = {"classic", "full"};

bool Rack(int runs, double seconds, const std::vector<int>& counts) {
  std::printf("Rack: paced loopback devices at 115200 baud, a writer and a reader thread each, %.1f s of streaming\n",
              seconds);
  std::printf("%8s %-8s %10s %8s %10s %12s %8s %9s\n", "devices", "run", "CPU s/s", "/floor", "lost/dev",
              "bytes/s/dev", "threads", "RSS MiB");
  double floor16 = 0, floor127 = 0;
  for (int count : counts) {
    const std::vector<std::string> args = {"", std::to_string(count), std::to_string(seconds)};
    auto with = [&](const char* kind) {
      std::vector<std::string> a = args;
      a[0] = kind;
      return a;
    };
    const ChildResult floor = MedianOfRuns(runs, with("floor"), "");
    if (floor.empty()) return false;
    const double floorCpu = Figure(floor, "cpu_per_s");
    if (count == 16) floor16 = floorCpu;
    if (count == 127) floor127 = floorCpu;
    auto print = [&](const char* run, const ChildResult& r) {
      std::printf("%8d %-8s %10.4f %8.2f %10.0f %12.0f %8.0f %9.1f\n", count, run, Figure(r, "cpu_per_s"),
                  floorCpu > 0 ? Figure(r, "cpu_per_s") / floorCpu : 0, Figure(r, "lost_per_device"),
                  Figure(r, "bytes_per_s_per_device"), Figure(r, "threads"), Figure(r, "resident_mib"));
    };
    print("floor", floor);
    for (const char* profile : kProfiles) {
      const ChildResult library = MedianOfRuns(runs, with("library"), profile);
      if (library.empty()) return false;
      print(profile, library);
    }
  }
  if (floor16 > 0 && floor127 > 0) {
    std::printf("floor's CPU from 16 to 127 devices: %.2f times (the devices: %.2f times)\n", floor127 / floor16,
                127.0 / 16.0);
  }
  return true;
}

bool Close(int runs) {
  std::printf("\nFT_Close of an open device (median of 20) and of all 127 open devices; the floor: a thread's\n"
              "reads on the driver's pipe cancelled and its word that it ends\n");
  std::printf("%-8s %12s %12s\n", "profile", "one (us)", "127 (ms)");
  const ChildResult floor = MedianOfRuns(runs, {"cancel", "127", "0"}, "");
  if (floor.empty()) return false;
  std::printf("%-8s %12.1f %12.2f\n", "floor", Figure(floor, "close_one_us"), Figure(floor, "close_all_ms"));
  ChildResult full;
  for (const char* profile : kProfiles) {
    const ChildResult r = MedianOfRuns(runs, {"close", "127", "0"}, profile);
    if (r.empty()) return false;
    std::printf("%-8s %12.1f %12.2f\n", profile, Figure(r, "close_one_us"), Figure(r, "close_all_ms"));
    if (std::strcmp(profile, "full") == 0) full = r;
  }
  auto ratio = [&](const char* figure) {
    return Figure(floor, figure) > 0 ? Figure(full, figure) / Figure(floor, figure) : 0;
  };
  std::printf("full / floor: %.2f (one), %.2f (127)\n", ratio("close_one_us"), ratio("close_all_ms"));
  return true;
}

bool List(int runs) {
  std::printf("\nListing 127 devices: FT_CreateDeviceInfoList and FT_GetDeviceInfoList (mean of 200)\n");
  double us[2] = {};
  for (int i = 0; i < 2; ++i) {
    const ChildResult r = MedianOfRuns(runs, {"list", "127", "0"}, kProfiles[i]);
    if (r.empty()) return false;
    us[i] = Figure(r, "list_us");
    std::printf("%-8s %10.1f us\n", kProfiles[i], us[i]);
  }
  if (us[0] > 0) std::printf("full / classic: %.2f\n", us[1] / us[0]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ChildArguments child;
  if (ReadChildArguments(argc, argv, &child)) return Child(child);
  const BenchOptions o = ReadBenchOptions(argc, argv, {1, 16, 127});
  std::printf("rack_bench: medians of %d runs, each in a process of its own\n\n", o.runs);
  bool ok = true;
  if (o.only.empty() || o.only == "rack") ok = ok && Rack(o.runs, o.seconds, o.devices);
  if (o.only.empty() || o.only == "close") ok = ok && Close(o.runs);
  if (o.only.empty() || o.only == "list") ok = ok && List(o.runs);
  if (!ok) std::fprintf(stderr, "rack_bench: a run failed\n");
  return ok ? 0 : 1;
}
