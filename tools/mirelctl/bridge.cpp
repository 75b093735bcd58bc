// SPDX-License-Identifier: MIT
// `mirelctl bridge SERIAL [--link PATH] [--follow]`: the device as a serial port for programs
// that do not speak D2XX. The device is opened and relayed to a new pseudo-terminal
// (bridge_session.h) until Ctrl-C (SIGINT, SIGTERM or SIGHUP) or until it leaves; with --follow
// the bridge then waits for it to come back and goes on with the same terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "bridge_line.h"
#include "bridge_session.h"
#include "bridge_terminal.h"
#include "commands.h"
#include "device_list.h"
#include "library.h"
#include "port.h"
#include "status.h"

namespace {

// How long one look for a device that left lasts, between looks at the stop signals.
constexpr uint32_t kReturnLookMs = 500;

// Where the handlers write; atomic, so that a handler on any thread reads it whole.
std::atomic<int> g_stopWrite{-1};

void OnStopSignal(int) {
  const char byte = 1;
  ssize_t ignored = write(g_stopWrite.load(), &byte, 1);
  (void)ignored;
}

// SIGINT, SIGTERM and SIGHUP make a pipe readable while the bridge runs; the handlers that were
// there before come back when it ends.
class StopSignals {
 public:
  StopSignals() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_stopWrite = fds_[1];
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~StopSignals() {
    if (fds_[0] < 0) return;
    for (size_t i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    g_stopWrite.store(-1);
    // What the handlers wrote is read before the pipe goes.
    char bytes[16];
    while (read(fds_[0], bytes, sizeof bytes) > 0) {
    }
    close(fds_[0]);
    close(fds_[1]);
  }
  int Fd() const { return fds_[0]; }
  bool Raised() const {
    pollfd stop = {fds_[0], POLLIN, 0};
    return poll(&stop, 1, 0) > 0;
  }

 private:
  static constexpr size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
  int fds_[2] = {-1, -1};
  struct sigaction previous_[kCount];
};

// Opens the device and sets its line; null (reported) when that fails.
FT_HANDLE OpenDevice(const Options& options, const BridgeLine& line) {
  Options opening = options;
  opening.line = line.line;
  Port port;
  if (!OpenNamedDevice(opening, true, &port)) return nullptr;
  return port.Release();
}

// Waits for the device to be listed again and opens it with the line it ran; null when the bridge
// is stopped first (or opening fails, reported).
FT_HANDLE AwaitReturn(const Options& options, const BridgeLine& line, const StopSignals& signals) {
  while (!signals.Raised()) {
    if (!AwaitDevice(options.serial, true, kReturnLookMs)) continue;
    Port port;
    if (port.Open(options.serial) && port.Configure(line.line)) return port.Release();
    // It may have left again at once: look once more.
  }
  return nullptr;
}

}  // namespace

int CommandBridge(const Options& options) {
  const StopSignals signals;
  if (signals.Fd() < 0) return ExitFor(Failed("cannot make the bridge's stop pipe"));
  BridgeLine running;
  running.line = options.line;
  running.line.timeoutMs = 0;
  Terminal terminal;
  std::string error;
  if (!terminal.Open(TerminalFromLine(running), &error)) return ExitFor(Failed(error));
  FT_HANDLE handle = OpenDevice(options, running);
  if (handle == nullptr) return kExitFailed;
  // The link appears once the device's line runs: a program that waits for it may use it at once.
  if (!options.link.empty() && !terminal.Link(options.link, &error)) {
    D2xx().FT_Close(handle);
    return ExitFor(Failed(error));
  }
  const std::string linked = options.link.empty() ? "" : " (" + options.link + ")";
  std::printf("%s on %s%s: %s; Ctrl-C stops\n", options.serial.c_str(), terminal.SlavePath().c_str(), linked.c_str(),
              DescribeBridgeLine(running).c_str());
  std::fflush(stdout);
  for (;;) {
    BridgeSession session(handle, &terminal, &running, options.chunk);
    const BridgeSession::End end = session.Run(signals.Fd());
    if (end == BridgeSession::End::Stopped) break;
    if (end == BridgeSession::End::Failed) return kExitFailed;
    std::printf("%s left%s\n", options.serial.c_str(), options.follow ? "; waiting for it to come back" : "");
    std::fflush(stdout);
    if (!options.follow) return kExitDeviceLeft;
    handle = AwaitReturn(options, running, signals);
    if (handle == nullptr) break;
    std::printf("%s is back: %s\n", options.serial.c_str(), DescribeBridgeLine(running).c_str());
    std::fflush(stdout);
  }
  std::printf("bridge stopped\n");
  return kExitOk;
}
