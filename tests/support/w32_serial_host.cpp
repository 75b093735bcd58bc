// SPDX-License-Identifier: MIT
#include "support/w32_serial_host.h"

#include <chrono>

#include "support/host_event.h"

namespace {

// Plays a serial host that writes from the caller's thread while one reader thread collects input
// on the same overlapped handle. Open configures the port, StartReader begins either event-driven
// or fixed-count reading, and Close ends the reader's pending call and joins it. The mutex guards
// the received bytes and the first failure text. The reader publishes its position in at_, which
// AwaitReaderAt polls, and stops at its first error, kept by EndReader.
constexpr uint32_t kForever = 0xFFFFFFFF;

}  // namespace

W32SerialHost::~W32SerialHost() {
  if (handle_ != INVALID_HANDLE_VALUE) Close();
  // Close has already joined the reader if there was a handle; this covers one started without it,
  // since destroying a joinable std::thread terminates the process.
  if (reader_.joinable()) reader_.join();
}

bool W32SerialHost::Check(BOOL result, const char* call) {
  if (result) return true;
  // Fetched before the lock is taken, so the library is not called with the mutex held. Only the
  // first failure is kept, as later ones often follow from it.
  const DWORD error = FT_W32_GetLastError(handle_);
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure_.empty()) failure_ = std::string(call) + ": error " + std::to_string(error);
  return false;
}

std::string W32SerialHost::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

bool W32SerialHost::Open(const char* serial, DWORD baud, Reading reading) {
  reading_ = reading;
  handle_ = FT_W32_CreateFile(serial, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | FT_OPEN_BY_SERIAL_NUMBER, nullptr);
  if (!Check(handle_ != INVALID_HANDLE_VALUE, "FT_W32_CreateFile")) return false;
  FTDCB dcb{};
  dcb.DCBlength = sizeof dcb;
  // Reads the current state first, so fields not assigned below keep their values.
  if (!Check(FT_W32_GetCommState(handle_, &dcb), "FT_W32_GetCommState")) return false;
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  if (!Check(FT_W32_SetCommState(handle_, &dcb), "FT_W32_SetCommState")) return false;
  if (!Check(FT_W32_SetupComm(handle_, 8192, 8192), "FT_W32_SetupComm")) return false;
  // Reading on events takes what is queued at once; fixed counts wait for their count.
  FTTIMEOUTS timeouts{};
  // MAXDWORD with both read totals at zero is the Win32 form for returning at once. With all three
  // at zero a read has no time limit.
  if (reading == Reading::OnEvents) timeouts.ReadIntervalTimeout = MAXDWORD;
  // The write multiplier stays 0, so each write gets 5 seconds whatever its size.
  timeouts.WriteTotalTimeoutConstant = 5000;
  if (!Check(FT_W32_SetCommTimeouts(handle_, &timeouts), "FT_W32_SetCommTimeouts")) return false;
  if (!Check(FT_W32_SetCommMask(handle_, EV_RXCHAR | EV_ERR | EV_BREAK), "FT_W32_SetCommMask")) return false;
  return Purge();
}

bool W32SerialHost::Purge() {
  return Check(FT_W32_PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR),
               "FT_W32_PurgeComm");
}

void W32SerialHost::StartReader(DWORD count) {
  // Set before the thread exists; afterwards it could overwrite a position the reader had already
  // published.
  at_ = ReaderAt::Between;
  reader_ = std::thread([this, count] {
    if (reading_ == Reading::OnEvents) {
      ReadOnEvents();
    } else {
      ReadFixedCounts(count);
    }
  });
}

void W32SerialHost::EndReader(DWORD error) {
  endError_ = error;
  // Saves the last position before Ended replaces it. Ended is stored last, so whoever sees it can
  // already read the error and this position.
  endedAt_ = at_.load();
  at_ = ReaderAt::Ended;
}

bool W32SerialHost::ReadOverlapped(DWORD size, DWORD* error) {
  std::vector<uint8_t> bytes(size);
  // The event, the OVERLAPPED and the buffer must outlive the request, which is why a pending read
  // is waited for before this function returns.
  HostOverlapped pending;
  DWORD got = 0;
  if (!FT_W32_ReadFile(handle_, bytes.data(), size, &got, &pending.overlapped)) {
    *error = FT_W32_GetLastError(handle_);
    if (*error != ERROR_IO_PENDING) return false;
    // Set only once the read is pending, so AwaitReaderAt(Reading) means that a request is
    // outstanding. If it then fails, the position stays Reading for EndReader to save.
    at_ = ReaderAt::Reading;
    // This value is INFINITE on Windows; elsewhere HostEvent adds it to the clock, a limit of
    // about 49 days.
    pending.event.WaitFor(kForever);
    if (!FT_W32_GetOverlappedResult(handle_, &pending.overlapped, &got, TRUE)) {
      *error = FT_W32_GetLastError(handle_);
      return false;
    }
    at_ = ReaderAt::Between;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A read can end with fewer bytes than asked for, so only the first got bytes are kept.
  received_.insert(received_.end(), bytes.begin(), bytes.begin() + got);
  return true;
}

void W32SerialHost::ReadOnEvents() {
  for (;;) {
    ULONG events = 0;
    HostOverlapped pending;
    if (!FT_W32_WaitCommEvent(handle_, &events, &pending.overlapped)) {
      DWORD error = FT_W32_GetLastError(handle_);
      if (error != ERROR_IO_PENDING) return EndReader(error);
      at_ = ReaderAt::Waiting;
      pending.event.WaitFor(kForever);
      // The transfer count means nothing for a comm event; the mask arrives in events, which must
      // stay in scope until the wait completes.
      DWORD ignored = 0;
      if (!FT_W32_GetOverlappedResult(handle_, &pending.overlapped, &ignored, TRUE)) {
        return EndReader(FT_W32_GetLastError(handle_));
      }
      at_ = ReaderAt::Between;
    }
    // An error or break alone also ends the wait, but brings nothing to read.
    if ((events & EV_RXCHAR) == 0) continue;
    // Everything queued, until nothing is.
    for (;;) {
      DWORD errors = 0;
      FTCOMSTAT status{};
      if (!FT_W32_ClearCommError(handle_, &errors, &status)) return EndReader(FT_W32_GetLastError(handle_));
      // One EV_RXCHAR can stand for many bytes. If 62 are read while 10 more arrive, the next pass
      // reads those 10, and the one after finds 0 and goes back to waiting.
      if (status.cbInQue == 0) break;
      DWORD error = 0;
      if (!ReadOverlapped(status.cbInQue, &error)) return EndReader(error);
    }
  }
}

void W32SerialHost::ReadFixedCounts(DWORD count) {
  for (;;) {
    DWORD error = 0;
    if (!ReadOverlapped(count, &error)) return EndReader(error);
  }
}

bool W32SerialHost::Write(const std::vector<uint8_t>& bytes, size_t chunk) {
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    // The last piece may be shorter: 10 bytes in chunks of 4 go out as 4, 4 and 2. The chunk must
    // be above 0, or the loop would not advance.
    const DWORD size = static_cast<DWORD>(bytes.size() - at < chunk ? bytes.size() - at : chunk);
    HostOverlapped pending;
    DWORD written = 0;
    if (!FT_W32_WriteFile(handle_, const_cast<uint8_t*>(bytes.data() + at), size, &written, &pending.overlapped)) {
      if (!Check(FT_W32_GetLastError(handle_) == ERROR_IO_PENDING, "FT_W32_WriteFile")) return false;
      // Waits for this chunk to finish before the next, which keeps the bytes in order and pending
      // alive for as long as it is used.
      if (!Check(FT_W32_GetOverlappedResult(handle_, &pending.overlapped, &written, TRUE), "FT_W32_GetOverlappedResult")) {
        return false;
      }
    }
    // A write cut short, for example by the timeout, succeeds with a smaller count, so the count
    // is checked as well.
    if (!Check(written == size, "FT_W32_WriteFile (count)")) return false;
  }
  return true;
}

std::vector<uint8_t> W32SerialHost::AwaitReceived(size_t count, uint32_t timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Returns a copy made under the lock. After a timeout it holds fewer than count bytes, so
      // the caller has to check the size. The lock is released before the sleep so that the reader
      // can append.
      if (received_.size() >= count || std::chrono::steady_clock::now() >= until) return received_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool W32SerialHost::AwaitReaderAt(ReaderAt where, uint32_t timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Ended also stops the wait, since the reader moves nowhere from there; the result is then true
  // only if Ended was asked for.
  while (at_.load() != where && at_.load() != ReaderAt::Ended) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return at_.load() == where;
}

bool W32SerialHost::Close() {
  // Closing comes before the join because the reader waits without a practical time limit and
  // needs the close to end its call. The handle is reset only after the join, as the reader still
  // uses it.
  const bool closed = Check(FT_W32_CloseHandle(handle_), "FT_W32_CloseHandle");
  if (reader_.joinable()) reader_.join();  // it looks at the handle's last error as it ends
  handle_ = INVALID_HANDLE_VALUE;
  return closed;
}
