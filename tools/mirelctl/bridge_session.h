// SPDX-License-Identifier: MIT
// One opened device relayed to the bridge's terminal, by two threads:
//   - the terminal's relay reads what the program writes and writes it to the device, one
//     FT_Write at a time: while the device's writes are behind it reads nothing more, so that
//     the terminal fills and the program's writes wait; it also follows the terminal's
//     attributes, flushes and opening and closing by programs;
//   - the device's relay waits for the library's event, reads what is queued and writes it to the
//     terminal: while the program does not read, it reads nothing more from the device, so that
//     the bytes wait in the device's receive buffer.
// The session ends when it is stopped, the device leaves or a call fails.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <thread>

#include "bridge_line.h"
#include "bridge_terminal.h"
#include "ftd2xx.h"

class BridgeSession {
 public:
  enum class End { Stopped, DeviceLeft, Failed };

  // `handle` is an opened device whose line runs *running; the session closes it when it ends.
  BridgeSession(FT_HANDLE handle, Terminal* terminal, BridgeLine* running, uint32_t chunk);
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;
  ~BridgeSession();

  // Relays until `stopFd` becomes readable (Stopped) or a relay ends the session, then closes the
  // device and waits for both relays.
  End Run(int stopFd);

 private:
  void RelayTerminal();
  void RelayDevice();
  void HandlePacket(const TerminalPacket& packet, const uint8_t* data);
  bool Send(const uint8_t* bytes, uint32_t count);
  void FollowAttributes();
  void UpdateModemLines(bool force);
  bool AwaitDeviceBytes();
  void Deliver(const uint8_t* bytes, uint32_t count, uint32_t flushes);
  // The first end wins; a relay that ends makes Run return.
  void Finish(End end);
  // After a failed call: the device left, or the call's failure is reported.
  void FinishAfter(FT_STATUS status, const char* call);
  bool Quitting() const { return quitting_.load(); }
  // Waits until fd is ready for `events` or the session quits; false when it quits.
  bool AwaitFd(int fd, short events, int timeoutMs);

  FT_HANDLE handle_;
  Terminal* terminal_;
  BridgeLine* running_;
  uint32_t chunk_;
  int quit_[2] = {-1, -1};   // readable once the session quits
  int ended_[2] = {-1, -1};  // readable once a relay ended the session
  std::atomic<bool> quitting_{false};
  std::atomic<int> end_{-1};
  std::atomic<uint32_t> inputFlushes_{0};  // the program's flushes of what the device sent
  bool terminalHeld_ = false;
  bool linesRaised_ = false;
  TerminalAttributes attributes_;
  // The library signals it when bytes arrive (FT_SetEventNotification).
  EVENT_HANDLE event_;
  std::thread terminalRelay_;
  std::thread deviceRelay_;
};
