// SPDX-License-Identifier: MIT
#include "bridge_session.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "library.h"
#include "status.h"

namespace {

// While no program holds the terminal, the master cannot say when one opens it: the slave's node
// is watched, or, where the system cannot watch it, looked at this often.
constexpr int kTerminalLookMs = 20;
// The device's relay looks at the device at least this often, so that it notices an unplug.
constexpr int kDeviceLookMs = 100;
// The most the device's relay reads at once: the library's receive buffer.
constexpr uint32_t kReadBytes = 65536;

void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
}

void ClosePipe(int fds[2]) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
  }
}

void Poke(int fd) {
  const char byte = 1;
  ssize_t ignored = write(fd, &byte, 1);
  (void)ignored;
}

}  // namespace

BridgeSession::BridgeSession(FT_HANDLE handle, Terminal* terminal, BridgeLine* running, uint32_t chunk)
    : handle_(handle), terminal_(terminal), running_(running), chunk_(chunk < 65536 ? chunk : 65536) {
  MakePipe(quit_);
  MakePipe(ended_);
  pthread_condattr_t clock;
  pthread_condattr_init(&clock);
  pthread_condattr_setclock(&clock, CLOCK_MONOTONIC);
  pthread_cond_init(&event_.eCondVar, &clock);
  pthread_condattr_destroy(&clock);
  pthread_mutex_init(&event_.eMutexVar, nullptr);
  event_.iVar = 0;
}

BridgeSession::~BridgeSession() {
  ClosePipe(quit_);
  ClosePipe(ended_);
  pthread_cond_destroy(&event_.eCondVar);
  pthread_mutex_destroy(&event_.eMutexVar);
}

BridgeSession::End BridgeSession::Run(int stopFd) {
  if (quit_[0] < 0 || ended_[0] < 0) {
    Failed("cannot make the bridge's pipes");
    Finish(End::Failed);
  } else {
    const FT_STATUS armed = D2xx().FT_SetEventNotification(handle_, FT_EVENT_RXCHAR, &event_);
    if (armed != FT_OK) FinishAfter(armed, "FT_SetEventNotification");
  }
  if (end_.load() < 0) {
    terminalRelay_ = std::thread(&BridgeSession::RelayTerminal, this);
    deviceRelay_ = std::thread(&BridgeSession::RelayDevice, this);
    pollfd waits[2] = {{stopFd, POLLIN, 0}, {ended_[0], POLLIN, 0}};
    while (poll(waits, 2, -1) < 0) {
    }
    if ((waits[1].revents & POLLIN) == 0) Finish(End::Stopped);
  }
  quitting_.store(true);
  Poke(quit_[1]);
  pthread_mutex_lock(&event_.eMutexVar);
  pthread_cond_broadcast(&event_.eCondVar);
  pthread_mutex_unlock(&event_.eMutexVar);
  // Closing ends a write that waits for the line, and disarms the event.
  const FT_STATUS closed = D2xx().FT_Close(handle_);
  if (terminalRelay_.joinable()) terminalRelay_.join();
  if (deviceRelay_.joinable()) deviceRelay_.join();
  const End end = static_cast<End>(end_.load());
  if (end == End::Stopped && closed != FT_OK) Failed("FT_Close", closed);
  return end;
}

void BridgeSession::Finish(End end) {
  int none = -1;
  if (end_.compare_exchange_strong(none, static_cast<int>(end))) Poke(ended_[1]);
}

void BridgeSession::FinishAfter(FT_STATUS status, const char* call) {
  if (Quitting()) return;
  // A call that finds the device gone answers FT_INVALID_HANDLE, and so does every call after
  // it (a read or a write that the unplug stopped keeps its own failure).
  DWORD queued = 0;
  if (status == FT_INVALID_HANDLE || D2xx().FT_GetQueueStatus(handle_, &queued) == FT_INVALID_HANDLE) {
    Finish(End::DeviceLeft);
    return;
  }
  Failed(call, status);
  Finish(End::Failed);
}

bool BridgeSession::AwaitFd(int fd, short events, int timeoutMs) {
  pollfd waits[2] = {{quit_[0], POLLIN, 0}, {fd, events, 0}};
  poll(waits, fd >= 0 ? 2 : 1, timeoutMs);
  return !Quitting();
}

// ---- The terminal's relay -------------------------------------------------------------------

void BridgeSession::RelayTerminal() {
  std::vector<uint8_t> data(chunk_);
  terminalHeld_ = terminal_->HeldOpen();
  // The terminal's attributes may have changed while no device was there.
  FollowAttributes();
  UpdateModemLines(true);
  while (!Quitting()) {
    if (!terminalHeld_) {
      // A program may have opened the terminal, set it, written and closed it between two looks:
      // what it left is read all the same.
      TerminalPacket packet;
      while ((packet = terminal_->Read(data.data(), chunk_)).kind == TerminalPacket::Data ||
             packet.kind == TerminalPacket::Control) {
        HandlePacket(packet, data.data());
      }
      const int openings = terminal_->OpeningsFd();
      if (!AwaitFd(openings, POLLIN, openings >= 0 ? -1 : kTerminalLookMs)) break;
      terminal_->ForgetOpenings();
      terminalHeld_ = terminal_->HeldOpen();
      if (terminalHeld_) UpdateModemLines(false);
      continue;
    }
    pollfd waits[2] = {{terminal_->MasterFd(), POLLIN, 0}, {quit_[0], POLLIN, 0}};
    if (poll(waits, 2, -1) < 0 || Quitting()) continue;
    // What the program wrote before it closed the terminal is read before the close is seen.
    const TerminalPacket packet = (waits[0].revents & POLLIN) != 0 ? terminal_->Read(data.data(), chunk_) : TerminalPacket{};
    if (packet.kind == TerminalPacket::Closed || (packet.kind == TerminalPacket::Nothing && (waits[0].revents & POLLHUP) != 0)) {
      terminalHeld_ = false;
      UpdateModemLines(false);
      continue;
    }
    HandlePacket(packet, data.data());
  }
}

void BridgeSession::HandlePacket(const TerminalPacket& packet, const uint8_t* data) {
  if (packet.kind == TerminalPacket::Data) {
    Send(data, packet.dataBytes);
    return;
  }
  if (packet.kind != TerminalPacket::Control) return;
  if (packet.inputFlushed) {
    inputFlushes_.fetch_add(1);
    const FT_STATUS purged = D2xx().FT_Purge(handle_, FT_PURGE_RX);
    if (purged != FT_OK) return FinishAfter(purged, "FT_Purge(FT_PURGE_RX)");
  }
  if (packet.outputFlushed) {
    const FT_STATUS purged = D2xx().FT_Purge(handle_, FT_PURGE_TX);
    if (purged != FT_OK) return FinishAfter(purged, "FT_Purge(FT_PURGE_TX)");
  }
  // The kernel tells of a change ahead of the bytes written before it: the new line takes over
  // at once, as with TCSANOW on a serial port (a program that sets its line and then writes, the
  // usual order, has every byte sent with the new one).
  if (packet.attributesChanged) FollowAttributes();
}

bool BridgeSession::Send(const uint8_t* bytes, uint32_t count) {
  while (count != 0 && !Quitting()) {
    DWORD written = 0;
    const FT_STATUS status = D2xx().FT_Write(handle_, const_cast<uint8_t*>(bytes), count, &written);
    if (status != FT_OK) {
      FinishAfter(status, "FT_Write");
      return false;
    }
    bytes += written;
    count -= written;
  }
  return count == 0;
}

void BridgeSession::FollowAttributes() {
  if (!terminal_->Attributes(&attributes_)) return;
  const BridgeLine wanted = LineFromTerminal(attributes_, *running_);
  const std::string before = DescribeBridgeLine(*running_);
  bool refused = false;
  const FT_STATUS status = ChangeLine(handle_, wanted, running_, &refused);
  if (status != FT_OK) return FinishAfter(status, "setting the line");
  if (refused || !attributes_.extproc) terminal_->WriteBack(running_->line.baud, running_->line.stopBits == FT_STOP_BITS_2);
  const std::string after = DescribeBridgeLine(*running_);
  if (after != before) {
    std::printf("line: %s\n", after.c_str());
    std::fflush(stdout);
  }
  UpdateModemLines(false);
}

void BridgeSession::UpdateModemLines(bool force) {
  const bool raised = ModemLinesRaised(terminalHeld_, attributes_);
  if (!force && raised == linesRaised_) return;
  const FT_STATUS status = SetModemLines(handle_, raised);
  if (status != FT_OK) return FinishAfter(status, raised ? "raising DTR and RTS" : "dropping DTR and RTS");
  linesRaised_ = raised;
}

// ---- The device's relay ---------------------------------------------------------------------

void BridgeSession::RelayDevice() {
  std::vector<uint8_t> bytes(kReadBytes);
  while (!Quitting()) {
    if (!AwaitDeviceBytes()) continue;
    DWORD queued = 0;
    const FT_STATUS status = D2xx().FT_GetQueueStatus(handle_, &queued);
    if (status != FT_OK) return FinishAfter(status, "FT_GetQueueStatus");
    if (queued == 0) continue;
    const uint32_t flushes = inputFlushes_.load();
    DWORD got = 0;
    // Only what is queued: the read returns at once, whatever its timeout rule.
    const FT_STATUS read = D2xx().FT_Read(handle_, bytes.data(), queued < kReadBytes ? queued : kReadBytes, &got);
    if (read != FT_OK) return FinishAfter(read, "FT_Read");
    Deliver(bytes.data(), got, flushes);
  }
}

bool BridgeSession::AwaitDeviceBytes() {
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_nsec += kDeviceLookMs * 1000000L;
  until.tv_sec += until.tv_nsec / 1000000000L;
  until.tv_nsec %= 1000000000L;
  pthread_mutex_lock(&event_.eMutexVar);
  while (event_.iVar == 0 && !Quitting()) {
    if (pthread_cond_timedwait(&event_.eCondVar, &event_.eMutexVar, &until) != 0) break;
  }
  const bool signalled = event_.iVar != 0;
  event_.iVar = 0;
  pthread_mutex_unlock(&event_.eMutexVar);
  // Unsignalled, the device is looked at all the same: that is how an unplug is noticed.
  return signalled || !Quitting();
}

void BridgeSession::Deliver(const uint8_t* bytes, uint32_t count, uint32_t flushes) {
  while (count != 0 && !Quitting()) {
    // Bytes the program flushed before they reached it, and bytes for a terminal that no program
    // holds (a closed serial port takes nothing), are dropped.
    if (inputFlushes_.load() != flushes) return;
    const long written = terminal_->Write(bytes, count);
    if (written < 0) return;
    if (written == 0) {
      if (!AwaitFd(terminal_->MasterFd(), POLLOUT, kDeviceLookMs)) return;
      continue;
    }
    bytes += written;
    count -= static_cast<uint32_t>(written);
  }
}
