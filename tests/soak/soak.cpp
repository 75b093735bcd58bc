// SPDX-License-Identifier: MIT
// The soak: unplug and plug cycles of several devices on the simulated bus, while one more device
// that stays plugged in loops bytes back and a host thread lists, opens and closes the stormed
// devices. Every byte of the steady device is checked. A host program like any other: it uses
// only ftd2xx.h and the simulator's control panel.
//
//   mirel_soak [--cycles N] [--devices N] [--hang-seconds N]
//
// Prints the cycles, the bytes verified and the bytes lost. Fails on a lost or corrupted byte,
// on a call on the steady device that fails, on a listing that hands out a node it did not
// fill, on a stormed device that does not come back, and on a hang (no progress for the given
// seconds, default 60).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ftd2xx.h"
#include "mirelsim.h"
#include "support/sim_devices.h"

namespace {

constexpr uint32_t kLargestWrite = 4096;  // the simulated device's OUT transfer size
constexpr DWORD kTimeoutMs = 200;
constexpr int kEmptyReadsBeforeLost = 10;  // 2 s without a byte: what is missing is lost

struct Options {
  unsigned long cycles = 10000;
  int devices = 3;
  int hangSeconds = 60;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return false;
    const unsigned long value = std::strtoul(argv[++i], nullptr, 10);
    if (name == "--cycles") {
      options->cycles = value;
    } else if (name == "--devices" && value >= 1 && value <= 16) {
      options->devices = static_cast<int>(value);
    } else if (name == "--hang-seconds" && value >= 1) {
      options->hangSeconds = static_cast<int>(value);
    } else {
      return false;
    }
  }
  return true;
}

// What every thread reports; the first failure is kept for the summary.
struct Shared {
  std::atomic<bool> stormOver{false};
  std::atomic<bool> failed{false};
  std::atomic<unsigned long> cycles{0};
  std::atomic<unsigned long> listings{0};
  std::atomic<unsigned long> opens{0};
  std::atomic<unsigned long long> bytesWritten{0};
  std::atomic<unsigned long long> bytesVerified{0};
  std::atomic<unsigned long long> bytesLost{0};
  std::atomic<unsigned long long> bytesCorrupted{0};
  std::atomic<unsigned long> progress{0};  // grows with every step of every thread

  void Fail(const std::string& why) {
    if (!failed.exchange(true)) std::fprintf(stderr, "soak: %s\n", why.c_str());
  }
};

std::string SerialOf(int index) { return "SOAK" + std::to_string(index); }
const char kSteadySerial[] = "STEADY";

std::string Status(const char* call, FT_STATUS status) { return std::string(call) + " gave status " + std::to_string(status); }

// Waits until the device with that serial number is listed; false after about ten seconds.
bool AwaitListed(const char* serial) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    MirelSim_WaitSettled(100);
    DWORD count = 0;
    if (FT_CreateDeviceInfoList(&count) == FT_OK && count > 0) {
      std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count);
      if (FT_GetDeviceInfoList(nodes.data(), &count) == FT_OK) {
        for (const FT_DEVICE_LIST_INFO_NODE& node : nodes)
          if (std::strncmp(node.SerialNumber, serial, sizeof node.SerialNumber) == 0) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The stormed devices: each cycle unplugs one and plugs it in again, now and then leaving it
// time to come up, so that the host thread finds it listed and open.
void Storm(Shared& shared, const std::vector<int>& ids, unsigned long cycles) {
  std::mt19937 random(20261224);
  for (unsigned long cycle = 0; cycle < cycles && !shared.failed.load(); ++cycle) {
    const int id = ids[random() % ids.size()];
    MirelSim_Unplug(id);
    if (random() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    MirelSim_Plug(id);
    if (random() % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    ++shared.cycles;
    ++shared.progress;
  }
  shared.stormOver = true;
}

// Lists, checking that every node of a listing that succeeds was filled, and opens and closes a
// stormed device. Calls on a stormed device may fail while it is out.
void Host(Shared& shared, int devices) {
  std::mt19937 random(7);
  while (!shared.stormOver.load() && !shared.failed.load()) {
    DWORD count = 0;
    FT_STATUS status = FT_CreateDeviceInfoList(&count);
    if (status != FT_OK) shared.Fail(Status("FT_CreateDeviceInfoList", status));
    FT_DEVICE_LIST_INFO_NODE nodes[20];
    std::memset(nodes, 0xEE, sizeof nodes);
    if (count <= 20 && FT_GetDeviceInfoList(nodes, &count) == FT_OK) {
      for (DWORD i = 0; i < count; ++i) {
        if (strnlen(nodes[i].SerialNumber, sizeof nodes[i].SerialNumber) == sizeof nodes[i].SerialNumber ||
            nodes[i].ftHandle == nullptr)
          shared.Fail("FT_GetDeviceInfoList handed out node " + std::to_string(i) + " without filling it");
      }
      ++shared.listings;
    }
    std::string serial = SerialOf(static_cast<int>(random() % devices));
    FT_HANDLE handle = nullptr;
    if (FT_OpenEx(&serial[0], FT_OPEN_BY_SERIAL_NUMBER, &handle) == FT_OK) {
      ++shared.opens;
      FT_SetTimeouts(handle, 20, 20);
      unsigned char byte = 0x55;
      DWORD done = 0;
      FT_Write(handle, &byte, 1, &done);
      FT_Read(handle, &byte, 1, &done);
      FT_Close(handle);
    }
    ++shared.progress;
  }
}

// The byte at a position of the steady device's stream.
unsigned char StreamByte(unsigned long long position) {
  return static_cast<unsigned char>((position * 131 + (position >> 9) * 7 + 3) & 0xFF);
}

// Writes chunks of the stream and reads each back, checking every byte; any call that fails
// on this device fails the soak.
void Traffic(Shared& shared, FT_HANDLE handle) {
  std::mt19937 random(11);
  std::vector<unsigned char> out(kLargestWrite);
  std::vector<unsigned char> in(kLargestWrite);
  unsigned long long position = 0;
  while (!shared.stormOver.load() && !shared.failed.load()) {
    const DWORD size = 1 + random() % kLargestWrite;
    for (DWORD i = 0; i < size; ++i) out[i] = StreamByte(position + i);
    DWORD written = 0;
    FT_STATUS status = FT_Write(handle, out.data(), size, &written);
    if (status != FT_OK || written != size) {
      shared.Fail(Status("FT_Write on the steady device", status) + ", " + std::to_string(written) + " of " +
                  std::to_string(size) + " bytes written");
      return;
    }
    shared.bytesWritten += size;
    DWORD got = 0;
    int emptyReads = 0;
    while (got < size && emptyReads < kEmptyReadsBeforeLost) {
      DWORD count = 0;
      status = FT_Read(handle, in.data() + got, size - got, &count);
      if (status != FT_OK) {
        shared.Fail(Status("FT_Read on the steady device", status));
        return;
      }
      emptyReads = count == 0 ? emptyReads + 1 : 0;
      got += count;
      ++shared.progress;
    }
    unsigned long long corrupted = 0;
    for (DWORD i = 0; i < got; ++i) corrupted += in[i] != out[i];
    shared.bytesVerified += got - corrupted;
    shared.bytesCorrupted += corrupted;
    shared.bytesLost += size - got;
    if (corrupted != 0) shared.Fail(std::to_string(corrupted) + " corrupted bytes at stream position " + std::to_string(position));
    if (got != size) shared.Fail(std::to_string(size - got) + " bytes lost at stream position " + std::to_string(position));
    position += size;
  }
}

// Ends the process when no thread has made progress for the given time: a hung call cannot be
// joined.
void Watch(Shared& shared, const std::atomic<bool>& finished, int hangSeconds) {
  unsigned long last = shared.progress.load();
  auto lastChange = std::chrono::steady_clock::now();
  while (!finished.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const unsigned long now = shared.progress.load();
    if (now != last) {
      last = now;
      lastChange = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - lastChange > std::chrono::seconds(hangSeconds)) {
      std::fprintf(stderr, "soak: hang: no progress for %d s after %lu cycles\n", hangSeconds, shared.cycles.load());
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: mirel_soak [--cycles N] [--devices 1-16] [--hang-seconds N]\n");
    return 2;
  }
  Shared shared;
  std::atomic<bool> finished{false};
  std::thread watchdog(Watch, std::ref(shared), std::cref(finished), options.hangSeconds);

  const int steady = simdevices::Add(kSteadySerial);
  std::vector<int> stormed;
  for (int i = 0; i < options.devices; ++i) stormed.push_back(simdevices::Add(SerialOf(i).c_str()));
  MirelSim_SetLoopback(steady, 1);
  FT_HANDLE handle = nullptr;
  FT_STATUS status = FT_OK;
  if (!AwaitListed(kSteadySerial)) {
    shared.Fail("the steady device was never listed");
  } else if ((status = FT_OpenEx(const_cast<char*>(kSteadySerial), FT_OPEN_BY_SERIAL_NUMBER, &handle)) != FT_OK) {
    shared.Fail(Status("FT_OpenEx of the steady device", status));
  } else if ((status = FT_SetTimeouts(handle, kTimeoutMs, kTimeoutMs)) != FT_OK) {
    shared.Fail(Status("FT_SetTimeouts on the steady device", status));
  }
  const auto start = std::chrono::steady_clock::now();
  if (!shared.failed.load()) {
    std::thread traffic(Traffic, std::ref(shared), handle);
    std::thread host(Host, std::ref(shared), options.devices);
    Storm(shared, stormed, options.cycles);
    host.join();
    traffic.join();
    // Nothing stays stuck: every stormed device comes back and is listed.
    for (int i = 0; i < options.devices && !shared.failed.load(); ++i)
      if (!AwaitListed(SerialOf(i).c_str())) shared.Fail(SerialOf(i) + " did not come back after the storm");
    if (handle != nullptr && (status = FT_Close(handle)) != FT_OK) shared.Fail(Status("FT_Close of the steady device", status));
  }
  finished = true;
  watchdog.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("soak: %lu cycles of %d devices in %.1f s, %lu listings, %lu opens of stormed devices\n",
              shared.cycles.load(), options.devices, seconds, shared.listings.load(), shared.opens.load());
  std::printf("soak: steady device: %llu bytes written, %llu verified, %llu lost, %llu corrupted\n",
              shared.bytesWritten.load(), shared.bytesVerified.load(), shared.bytesLost.load(),
              shared.bytesCorrupted.load());
  std::printf("soak: %s\n", shared.failed.load() ? "FAILED" : "passed");
  return shared.failed.load() ? 1 : 0;
}
