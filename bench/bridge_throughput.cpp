// SPDX-License-Identifier: MIT
// bridge_throughput: bytes per second looped back through a simulated device, by a D2XX host
// straight through the library and by a program through `mirelctl bridge`'s terminal, in turns
// in one run, with the ratio of the two. Both stream: a writer keeps the device busy while a
// reader takes what comes back and compares every byte. The line is unpaced (the library's and
// the bridge's own cost) and then paced at 115200 baud 8N1 (what a serial line carries).
//
//   bridge_throughput [--bytes N] [--rounds R]
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "library.h"
#include "mirelsim.h"
#include "options.h"
#include "port.h"
#include "progress.h"
#include "support/sim_devices.h"
#include "transfer.h"

namespace {

constexpr char kSerial[] = "MEASURE1";
constexpr uint32_t kChunk = 4096;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The library's own loopback, as a streaming D2XX host runs it: a writer thread, and a reader
// woken by the event notification that reads what is queued. Seconds, or a negative on a fault.
double LibraryLoop(FT_HANDLE handle, size_t count) {
  EVENT_HANDLE event;
  pthread_cond_init(&event.eCondVar, nullptr);
  pthread_mutex_init(&event.eMutexVar, nullptr);
  event.iVar = 0;
  D2xx().FT_SetEventNotification(handle, FT_EVENT_RXCHAR, &event);
  const double start = Now();
  std::atomic<bool> writeFailed{false};
  std::thread writer([&] {
    std::vector<uint8_t> block(kChunk);
    for (size_t sent = 0; sent < count;) {
      const DWORD size = static_cast<DWORD>(std::min<size_t>(kChunk, count - sent));
      for (DWORD i = 0; i < size; ++i) block[i] = PatternByte(sent + i);
      DWORD written = 0;
      if (D2xx().FT_Write(handle, block.data(), size, &written) != FT_OK) return writeFailed.store(true);
      sent += written;
    }
  });
  std::vector<uint8_t> in(65536);
  size_t back = 0;
  bool fault = false;
  while (back < count && !fault && !writeFailed.load()) {
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 2;
    pthread_mutex_lock(&event.eMutexVar);
    while (event.iVar == 0 && pthread_cond_timedwait(&event.eCondVar, &event.eMutexVar, &until) == 0) {
    }
    event.iVar = 0;
    pthread_mutex_unlock(&event.eMutexVar);
    DWORD queued = 0, got = 0;
    if (D2xx().FT_GetQueueStatus(handle, &queued) != FT_OK) break;
    if (queued == 0) continue;
    if (D2xx().FT_Read(handle, in.data(), std::min<DWORD>(queued, 65536), &got) != FT_OK) break;
    fault = !MatchesPattern(in.data(), got, back);
    back += got;
  }
  writer.join();
  D2xx().FT_SetEventNotification(handle, 0, nullptr);
  pthread_cond_destroy(&event.eCondVar);
  pthread_mutex_destroy(&event.eMutexVar);
  return back == count && !fault ? Now() - start : -1;
}

// A program's loopback through the bridge's terminal, raw at 115200: writes while it reads and
// compares every byte. Seconds, or a negative on a fault.
double TerminalLoop(const std::string& path, size_t count) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetspeed(&t, B115200);
  tcsetattr(fd, TCSANOW, &t);
  std::vector<uint8_t> out(kChunk), in(65536);
  size_t sent = 0, back = 0;
  const double start = Now();
  while (back < count) {
    pollfd port = {fd, static_cast<short>(POLLIN | (sent < count ? POLLOUT : 0)), 0};
    if (poll(&port, 1, 5000) <= 0 || (port.revents & (POLLHUP | POLLERR)) != 0) break;
    if ((port.revents & POLLOUT) != 0) {
      const size_t size = std::min<size_t>(kChunk, count - sent);
      for (size_t i = 0; i < size; ++i) out[i] = PatternByte(sent + i);
      const ssize_t written = write(fd, out.data(), size);
      if (written > 0) sent += static_cast<size_t>(written);
    }
    if ((port.revents & POLLIN) != 0) {
      const ssize_t got = read(fd, in.data(), in.size());
      if (got <= 0) continue;
      if (!MatchesPattern(in.data(), static_cast<uint32_t>(got), back)) break;
      back += static_cast<size_t>(got);
    }
  }
  const double seconds = Now() - start;
  close(fd);
  return back == count ? seconds : -1;
}

// `mirelctl bridge MEASURE1 --link PATH` on a thread, until SIGINT.
struct RunningBridge {
  explicit RunningBridge(const std::string& link) {
    std::vector<std::string> words = {"mirelctl", "bridge", kSerial, "--link", link, "--baud", "115200"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    Options options;
    std::string error;
    ParseOptions(static_cast<int>(argv.size()), argv.data(), &options, &error);
    thread = std::thread([options, this] { exit = CommandBridge(options); });
    struct stat linked;
    simdevices::WaitUntil([&] { return lstat(link.c_str(), &linked) == 0; }, 10000);
  }
  ~RunningBridge() {
    kill(getpid(), SIGINT);
    thread.join();
  }
  std::thread thread;
  std::atomic<int> exit{-1};
};

}  // namespace

int main(int argc, char** argv) {
  size_t bytes = 8u << 20;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--bytes") == 0) bytes = std::strtoul(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  std::string error;
  if (!LoadD2xxLibrary(LibraryKind::Simulated, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  const int id = simdevices::Add(kSerial);
  if (id <= 0 || MirelSim_SetLoopback(id, 1) != 0 || !simdevices::Settle()) return std::fprintf(stderr, "no device\n"), 1;
  char folder[] = "/tmp/bridge_throughput_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string link = std::string(folder) + "/tty";

  const struct {
    const char* name;
    bool paced;
    size_t bytes;
  } lines[] = {{"unpaced", false, bytes}, {"paced 115200 8N1", true, 23040}};  // paced: two seconds of the line
  for (const auto& line : lines) {
    MirelSim_SetPacing(id, line.paced ? 1 : 0);
    std::vector<double> library, bridge;
    for (int round = 0; round < rounds; ++round) {
      {
        LineSettings settings;
        settings.timeoutMs = 0;
        Port port;
        if (!port.Open(kSerial) || !port.Configure(settings)) return 1;
        library.push_back(LibraryLoop(port.Handle(), line.bytes));
      }
      {
        RunningBridge running(link);
        bridge.push_back(TerminalLoop(link, line.bytes));
      }
      if (library.back() < 0 || bridge.back() < 0) return std::fprintf(stderr, "a loop failed\n"), 1;
    }
    std::sort(library.begin(), library.end());
    std::sort(bridge.begin(), bridge.end());
    const double libraryRate = line.bytes / library[library.size() / 2];
    const double bridgeRate = line.bytes / bridge[bridge.size() / 2];
    std::printf("%s, %zu bytes per loop, median of %d: library %s, bridge %s, bridge/library %.2f\n", line.name,
                line.bytes, rounds, DescribeRate(libraryRate).c_str(), DescribeRate(bridgeRate).c_str(),
                bridgeRate / libraryRate);
  }
  rmdir(folder);
  return 0;
}
