// SPDX-License-Identifier: MIT
// mireldevhost.exe: the device host of the emulated driver. It runs the simulated bus (the device
// model and the generic-driver emulation that MirelUsb-sim.dll runs in process) and serves with
// it every request that reaches a child of mireldrv.sys: the driver's handles become handles of
// the bus's driver port, and its control codes, reads, writes and cancels are carried out there.
// It runs until the prefix stops.
//
// One thread fetches the driver's messages; the requests that may wait on the device (reads and
// writes) run on a pool of worker threads, everything else at once on the fetching thread, so
// that notices keep their order.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "control_device.h"
#include "device_host.h"
#include "mirelsim.h"
#include "seam/driver_port.h"

namespace {

struct Message {
  MirelDrvMessage header;
  std::vector<uint8_t> input;
};

HANDLE answers = INVALID_HANDLE_VALUE;  // completions and questions to the driver

// The system's error of a failed driver-port call, as the status that the driver completes the
// request with (the system turns it back into the same error for the caller; a timeout reaches
// it as a real driver's does, ERROR_SEM_TIMEOUT).
LONG StatusOf(DWORD error) {
  static const struct {
    DWORD error;
    LONG status;
  } kStatuses[] = {
      {ERROR_FILE_NOT_FOUND, static_cast<LONG>(0xC0000034)},        // object name not found
      {ERROR_ACCESS_DENIED, static_cast<LONG>(0xC0000022)},
      {ERROR_INVALID_HANDLE, static_cast<LONG>(0xC0000008)},
      {ERROR_GEN_FAILURE, static_cast<LONG>(0xC0000001)},           // unsuccessful
      {ERROR_INVALID_PARAMETER, static_cast<LONG>(0xC000000D)},
      {ERROR_INSUFFICIENT_BUFFER, static_cast<LONG>(0xC0000023)},   // buffer too small
      {ERROR_OPERATION_ABORTED, static_cast<LONG>(0xC0000120)},     // cancelled
      {ERROR_DEVICE_NOT_CONNECTED, static_cast<LONG>(0xC000009D)},
      // The driver's request timeout passed: a USB driver completes the transfer with
      // STATUS_IO_TIMEOUT, which the caller reads as ERROR_SEM_TIMEOUT.
      {WAIT_TIMEOUT, static_cast<LONG>(0xC00000B5)},
  };
  for (const auto& entry : kStatuses)
    if (entry.error == error) return entry.status;
  return static_cast<LONG>(0xC0000001);
}

void Complete(unsigned id, bool succeeded, uint32_t value, const void* data, uint32_t size) {
  std::vector<uint8_t> record(sizeof(MirelDrvCompletion) + size);
  MirelDrvCompletion completion{id, succeeded ? 0 : StatusOf(GetLastError()), value, size};
  std::memcpy(record.data(), &completion, sizeof completion);
  if (size > 0) std::memcpy(record.data() + sizeof completion, data, size);
  // A request cancelled meanwhile is unknown to the driver by now.
  AskDriver(answers, MirelDrvComplete, record.data(), static_cast<DWORD>(record.size()));
}

// ---- The driver's handles ---------------------------------------------------------------------

// Each handle the driver gave out, and the driver-port handle it stands for; a handle whose open
// failed keeps the error, which every request on it then fails with.
struct Opened {
  SysHandle port = SYS_INVALID_HANDLE;
  DWORD openError = 0;
};
std::mutex handlesMutex;
std::map<unsigned, Opened> handles;

std::vector<WideChar> DevicePath(unsigned device) {
  char narrow[128] = {};
  MirelSim_InterfacePath(static_cast<int>(device), narrow, sizeof narrow);
  return std::vector<WideChar>(narrow, narrow + std::strlen(narrow) + 1);  // the path is ASCII
}

void Open(const MirelDrvMessage& open) {
  Opened opened;
  opened.port = Sys_DriverOpen(DevicePath(open.device).data(), open.access, open.share);
  if (opened.port == SYS_INVALID_HANDLE) opened.openError = GetLastError();
  std::lock_guard<std::mutex> lock(handlesMutex);
  handles[open.handle] = opened;
}

// The driver-port handle of a driver's handle; null with the last error set when there is none.
SysHandle PortOf(unsigned handle) {
  std::lock_guard<std::mutex> lock(handlesMutex);
  auto found = handles.find(handle);
  DWORD error = found == handles.end() ? ERROR_INVALID_HANDLE : found->second.openError;
  if (error == 0) return found->second.port;
  SetLastError(error);
  return nullptr;
}

void Close(unsigned handle) {
  SysHandle port = SYS_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> lock(handlesMutex);
    auto found = handles.find(handle);
    if (found == handles.end()) return;
    port = found->second.port;
    handles.erase(found);
  }
  if (port != SYS_INVALID_HANDLE) Sys_DriverClose(port);  // a transfer still waiting returns aborted
}

// ---- Cancelling -------------------------------------------------------------------------------

// The reads and writes handed to the workers, by request id, until they end: queued (no port
// yet; a cancel then keeps the transfer from beginning) or under way on their port. The driver
// leaves a cancelled request that the host has to the host, which completes it with what its
// transfer got. A cancel reaches only what waits on the port when it runs, and a worker may be
// about to wait: the port is cancelled until the transfer has ended, as the library's pipe
// streams do.
struct Handed {
  SysHandle port = nullptr;
  bool cancelled = false;
};
std::mutex handedMutex;
std::map<unsigned, Handed> handed;

void Hand(unsigned id) {
  std::lock_guard<std::mutex> lock(handedMutex);
  handed[id] = Handed{};
}

// Whether the transfer may begin (it was not cancelled while queued).
bool BeginTransfer(unsigned id, SysHandle port) {
  std::lock_guard<std::mutex> lock(handedMutex);
  Handed& transfer = handed[id];
  transfer.port = port;
  return !transfer.cancelled;
}

// Keeps the last error, which the completion reports.
void EndTransfer(unsigned id) {
  const DWORD error = GetLastError();
  {
    std::lock_guard<std::mutex> lock(handedMutex);
    handed.erase(id);
  }
  SetLastError(error);
}

void Cancel(unsigned id) {
  SysHandle port = nullptr;
  {
    std::lock_guard<std::mutex> lock(handedMutex);
    auto found = handed.find(id);
    if (found == handed.end()) return;  // ended already
    found->second.cancelled = true;
    port = found->second.port;
  }
  if (port == nullptr) return;
  // Under the lock, so that the port's next transfer, which begins only after this one has
  // ended, is never cancelled for it.
  std::thread([id, port] {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(handedMutex);
        if (handed.count(id) == 0) return;
        Sys_DriverCancel(port);
      }
      Sleep(1);
    }
  }).detach();
}

// ---- Serving ----------------------------------------------------------------------------------

void Transfer(const Message& message) {
  const MirelDrvMessage& m = message.header;
  SysHandle port = PortOf(m.handle);
  if (port != nullptr && m.kind != MirelDrvControl && !BeginTransfer(m.id, port)) {
    SetLastError(ERROR_OPERATION_ABORTED);  // cancelled while queued
    EndTransfer(m.id);
    Complete(m.id, false, 0, nullptr, 0);
    return;
  }
  uint32_t count = 0;
  if (m.kind == MirelDrvWrite) {
    const bool sent = port && Sys_DriverWrite(port, message.input.data(), m.inputSize, &count);
    EndTransfer(m.id);
    Complete(m.id, sent, count, nullptr, 0);
    return;
  }
  std::vector<uint8_t> output(m.outputSize);
  const bool done = m.kind == MirelDrvRead
                        ? port && Sys_DriverRead(port, output.data(), m.outputSize, 0, &count)
                        : port && Sys_DriverControl(port, m.code, message.input.data(), m.inputSize,
                                                    output.data(), m.outputSize, &count);
  EndTransfer(m.id);
  Complete(m.id, done, 0, output.data(), done ? count : 0);
}

void ServeCall(const Message& message) {
  std::vector<uint8_t> answer;
  SimCalls_Serve(message.header.handle, message.input.data(), message.header.inputSize,
                 message.header.outputSize, &answer);
  SetLastError(0);
  Complete(message.header.id, true, 0, answer.data(), static_cast<uint32_t>(answer.size()));
}

// Threads for the requests that may wait; a new one starts whenever none is free.
class Workers {
 public:
  void Run(Message message) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(message));
    if (queue_.size() > idle_) {
      std::thread([this] { Work(); }).detach();
    } else {
      changed_.notify_one();
    }
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      changed_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      Message message = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      Transfer(message);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Message> queue_;
  size_t idle_ = 0;
};

void Serve(Message message, Workers* workers) {
  const MirelDrvMessage& m = message.header;
  switch (m.kind) {
    case MirelDrvOpen:
      Open(m);
      break;
    case MirelDrvClose:
      Close(m.handle);
      break;
    case MirelDrvCancel:
      Cancel(m.code);
      break;
    case MirelDrvSessionEnd:
      SimCalls_SessionEnded(m.handle);
      break;
    case MirelDrvControl:  // answered at once by the driver emulation
      Transfer(message);
      break;
    case MirelDrvCall:
      ServeCall(message);
      break;
    case MirelDrvRead:
    case MirelDrvWrite:
      Hand(m.id);
      workers->Run(std::move(message));
      break;
  }
}

}  // namespace

long DriverPnpPending() {
  ULONG pending = 0;
  return AskDriver(answers, MirelDrvPnpPending, nullptr, 0, &pending, sizeof pending) ? static_cast<long>(pending)
                                                                                      : -1;
}

int main() {
  HANDLE fetches = OpenControlDevice();
  answers = OpenControlDevice();
  if (fetches == INVALID_HANDLE_VALUE || answers == INVALID_HANDLE_VALUE || !HostEvents_Start()) {
    std::fprintf(stderr, "mireldevhost: the driver's control device cannot be opened (error %lu)\n",
                 GetLastError());
    return 1;
  }
  Workers workers;
  std::vector<uint8_t> buffer(sizeof(MirelDrvMessage) + MIRELDRV_MAX_DATA);
  // A fetch fails now and then under Wine while requests on the children are being cancelled
  // (seen: ERROR_OPERATION_ABORTED, ERROR_ACCESS_DENIED), though the driver completes a fetch
  // only with a message or as cancelled. Without the host every request on a child would wait
  // for ever: it fetches again, and gives up only when fetching keeps failing.
  for (int failed = 0;;) {
    DWORD size = 0;
    if (!AskDriver(fetches, MirelDrvFetch, nullptr, 0, buffer.data(), static_cast<DWORD>(buffer.size()), &size) ||
        size < sizeof(MirelDrvMessage)) {
      std::fprintf(stderr, "mireldevhost: fetching failed (error %lu)%s\n", GetLastError(),
                   ++failed < 100 ? "; fetching again" : "");
      if (failed < 100) continue;
      return 1;
    }
    failed = 0;
    Message message;
    std::memcpy(&message.header, buffer.data(), sizeof message.header);
    message.input.assign(buffer.begin() + sizeof(MirelDrvMessage), buffer.begin() + size);
    message.header.inputSize = static_cast<unsigned>(message.input.size());
    Serve(std::move(message), &workers);
  }
}
