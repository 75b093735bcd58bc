// SPDX-License-Identifier: MIT
// ported_serial_host: a host written against the Windows serial API and ported to D2XX's
// FT_W32_ family, in the shape such programs have: it opens the device for overlapped use, sets
// the line state and the timeouts, purges, and lets a reader thread wait for EV_RXCHAR with an
// overlapped FT_W32_WaitCommEvent and take what came with an overlapped FT_W32_ReadFile, while
// the main thread writes. It needs the full D2XX profile (the default of the Linux libraries). On
// real hardware the device needs a loopback plug (its TX joined to its RX); built with
// MIREL_EXAMPLE_SIMULATE it puts a device in loopback on the simulated bus.
//
// Usage: ported_serial_host [SERIAL] (MIREL0001 when none is given).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "example_support.h"
#include "ftd2xx.h"

#ifndef _WIN32
#include <pthread.h>
#endif

// ---- Simulated bus only: a program for real devices leaves this block out ------------------
#ifdef MIREL_EXAMPLE_SIMULATE
#include "mirelsim.h"
static bool PlugInLoopbackDevice(const char* serial) {
  const int id = MirelSim_AddDevice(0x0403, 0x8C70, serial);
  return id > 0 && MirelSim_SetLoopback(id, 1) == 0;
}
#endif
// ---- End of the simulated bus block ---------------------------------------------------------

// The event in an OVERLAPPED: a Windows event, or an EVENT_HANDLE elsewhere.
class Event {
 public:
#ifdef _WIN32
  Event() : event_(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { CloseHandle(event_); }
  HANDLE Handle() { return event_; }
  void Wait() { WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;
#else
  Event() {
    pthread_mutex_init(&event_.eMutexVar, nullptr);
    pthread_cond_init(&event_.eCondVar, nullptr);
    event_.iVar = 0;
  }
  ~Event() {
    pthread_cond_destroy(&event_.eCondVar);
    pthread_mutex_destroy(&event_.eMutexVar);
  }
  HANDLE Handle() { return &event_; }
  void Wait() {
    pthread_mutex_lock(&event_.eMutexVar);
    while (event_.iVar == 0) pthread_cond_wait(&event_.eCondVar, &event_.eMutexVar);
    pthread_mutex_unlock(&event_.eMutexVar);
  }

 private:
  EVENT_HANDLE event_;
#endif
};

// True when the call did its work; otherwise says which call failed, with the handle's last error.
static bool Did(BOOL result, FT_HANDLE handle, const char* call) {
  if (!result) std::fprintf(stderr, "%s failed, error %lu\n", call, static_cast<unsigned long>(FT_W32_GetLastError(handle)));
  return result != FALSE;
}

// An overlapped call: its end, waited for on its event when it went pending.
static bool Finish(BOOL started, FT_HANDLE handle, OVERLAPPED* overlapped, Event* event, DWORD* count) {
  if (started) return true;
  if (FT_W32_GetLastError(handle) != ERROR_IO_PENDING) return false;
  event->Wait();
  return FT_W32_GetOverlappedResult(handle, overlapped, count, TRUE) != FALSE;
}

// The reader thread: each EV_RXCHAR, then every byte queued, until the handle is closed.
static void ReadUntilClosed(FT_HANDLE handle, std::string* received, std::atomic<size_t>* count) {
  for (;;) {
    Event event;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.Handle();
    ULONG events = 0;
    DWORD ignored = 0;
    if (!Finish(FT_W32_WaitCommEvent(handle, &events, &overlapped), handle, &overlapped, &event, &ignored)) return;
    if ((events & EV_RXCHAR) == 0) continue;
    DWORD errors = 0;
    FTCOMSTAT status = {};
    while (FT_W32_ClearCommError(handle, &errors, &status) && status.cbInQue != 0) {
      char bytes[256];
      Event readEvent;
      OVERLAPPED read = {};
      read.hEvent = readEvent.Handle();
      DWORD got = 0;
      const DWORD wanted = status.cbInQue < sizeof bytes ? status.cbInQue : static_cast<DWORD>(sizeof bytes);
      if (!Finish(FT_W32_ReadFile(handle, bytes, wanted, &got, &read), handle, &read, &readEvent, &got)) return;
      received->append(bytes, got);
      *count = received->size();
    }
  }
}

static bool Configure(FT_HANDLE handle) {
  FTDCB dcb = {};
  if (!Did(FT_W32_GetCommState(handle, &dcb), handle, "FT_W32_GetCommState")) return false;
  dcb.BaudRate = 115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  // A read takes what is there at once; the reader waits for EV_RXCHAR instead of in the read.
  FTTIMEOUTS timeouts = {MAXDWORD, 0, 0, 0, 1000};
  return Did(FT_W32_SetCommState(handle, &dcb), handle, "FT_W32_SetCommState") &&
         Did(FT_W32_SetCommTimeouts(handle, &timeouts), handle, "FT_W32_SetCommTimeouts") &&
         Did(FT_W32_SetCommMask(handle, EV_RXCHAR), handle, "FT_W32_SetCommMask") &&
         Did(FT_W32_PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR), handle,
             "FT_W32_PurgeComm");
}

int main(int argc, char** argv) {
  const char* serial = argc > 1 ? argv[1] : "MIREL0001";
#ifdef MIREL_EXAMPLE_SIMULATE
  if (!PlugInLoopbackDevice(serial)) return 1;
#endif
  if (!AwaitListed(serial, true, 3000)) {
    std::fprintf(stderr, "no ready device has serial number %s\n", serial);
    return 1;
  }
  FT_HANDLE handle = FT_W32_CreateFile(serial, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | FT_OPEN_BY_SERIAL_NUMBER, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "FT_W32_CreateFile(%s) failed, error %lu\n", serial,
                 static_cast<unsigned long>(FT_W32_GetLastError(INVALID_HANDLE_VALUE)));
    return 1;
  }
  if (!Configure(handle)) return 1;
  std::printf("%s open for overlapped use: 115200 baud, 8N1\n", serial);

  std::string received;
  std::atomic<size_t> count{0};
  std::thread reader(ReadUntilClosed, handle, &received, &count);
  const char message[] = "Hello from a Win32-style host";
  const DWORD length = static_cast<DWORD>(std::strlen(message));
  Event event;
  OVERLAPPED overlapped = {};
  overlapped.hEvent = event.Handle();
  DWORD written = 0;
  const bool wrote = Finish(FT_W32_WriteFile(handle, const_cast<char*>(message), length, &written, &overlapped), handle,
                            &overlapped, &event, &written);
  for (int waits = 0; wrote && count.load() < length && waits < 300; ++waits) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Closing ends the reader's pending wait, and the reader with it.
  const bool closed = Did(FT_W32_CloseHandle(handle), handle, "FT_W32_CloseHandle");
  reader.join();
  std::printf("wrote %lu bytes, the reader got %lu: %s\n", static_cast<unsigned long>(written),
              static_cast<unsigned long>(received.size()), received.c_str());
  return wrote && closed && received == message ? 0 : 1;
}
