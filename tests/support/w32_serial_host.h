// SPDX-License-Identifier: MIT
// A host program ported from the Windows serial API, written as such programs commonly are: it
// opens the port with FILE_FLAG_OVERLAPPED, sets its state and timeouts, purges, and runs a
// reader thread that waits for EV_RXCHAR with an overlapped WaitCommEvent and then reads what
// is there with an overlapped ReadFile (or, the other common way, keeps an overlapped ReadFile
// of a fixed count pending); a writer sends with overlapped WriteFiles. The Windows host
// programs (under Wine, on both DLLs) and the Linux suites run this same code. Free of
// GoogleTest: a failure is a result, with the call and its error.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ftd2xx.h"

class W32SerialHost {
 public:
  enum class Reading {
    OnEvents,     // WaitCommEvent(EV_RXCHAR), then ReadFile of what is queued (returns at once)
    FixedCounts,  // ReadFile of a fixed count, pending until it is there (timeouts all 0)
  };
  // Where the reader is, or was when it ended: with a WaitCommEvent or a ReadFile pending, or
  // between them (its calls that return at once, such as the reads of what is queued).
  enum class ReaderAt { NotStarted, Waiting, Reading, Between, Ended };

  W32SerialHost() = default;
  ~W32SerialHost();
  W32SerialHost(const W32SerialHost&) = delete;
  W32SerialHost& operator=(const W32SerialHost&) = delete;

  // Opens by serial number and sets the line (baud 8N1, no flow control), the buffers, the
  // timeouts of the reading, the mask, and purges. False when a call failed (Failure() says).
  bool Open(const char* serial, DWORD baud, Reading reading);
  // Starts the reader thread; its reads of FixedCounts are `count` bytes each.
  void StartReader(DWORD count = 16);
  // Sends every byte, in overlapped writes of at most `chunk` bytes, each awaited.
  bool Write(const std::vector<uint8_t>& bytes, size_t chunk);
  // Waits until the reader has at least `count` bytes, or timeoutMs passed; what it has.
  std::vector<uint8_t> AwaitReceived(size_t count, uint32_t timeoutMs);
  // Waits until the reader is at `where` (has an operation of that kind pending) or ended.
  bool AwaitReaderAt(ReaderAt where, uint32_t timeoutMs);
  // A close that is to end the reader's pending operation comes once the reader is there: a
  // call it makes after the close finds the handle closed (ERROR_INVALID_HANDLE), as on Windows.
  // PurgeComm of both directions, aborts and clears.
  bool Purge();
  // CloseHandle, then waits for the reader thread.
  bool Close();

  // The reader's end: where it was (Waiting, Reading or Between) and the error of the call that
  // ended it.
  ReaderAt EndedAt() const { return endedAt_.load(); }
  DWORD EndError() const { return endError_.load(); }
  // The first failure of the host's own calls: "<call>: error <code>", or empty.
  std::string Failure() const;

 private:
  bool Check(BOOL result, const char* call);
  void ReadOnEvents();
  void ReadFixedCounts(DWORD count);
  // An overlapped read of up to `size` bytes, awaited: false with the error.
  bool ReadOverlapped(DWORD size, DWORD* error);
  void EndReader(DWORD error);

  FT_HANDLE handle_ = INVALID_HANDLE_VALUE;
  Reading reading_ = Reading::OnEvents;
  std::thread reader_;
  std::atomic<ReaderAt> at_{ReaderAt::NotStarted};
  std::atomic<ReaderAt> endedAt_{ReaderAt::NotStarted};
  std::atomic<DWORD> endError_{0};
  mutable std::mutex mutex_;  // guards the two below
  std::vector<uint8_t> received_;
  std::string failure_;
};
