// SPDX-License-Identifier: MIT
// MirelSim-driver.dll: the simulator's control API (mirelsim.h) for devices behind the emulated
// driver. Each entry is carried by the driver to the device host, which runs it on its simulated
// bus; the process's handle on the driver's control device is its session, and the devices it
// adds are unplugged when the process ends. Without the driver every entry gives its "unknown"
// answer (0 or -1).
//
// The listing and the event subscription belong to the system here: MirelSim_FailListing and
// MirelSim_FailSubscribe change nothing, and MirelSim_SetPathUnreadable answers -1.
// MirelSim_StopWatcher quits the loop of this process's notification window when it exists (a
// loop that has not started yet is not reached). MirelSim_WaitSettled also waits until every
// device notification so far has reached this process.
//
// MirelSim_AddDevice, MirelSim_Plug and MirelSim_Unplug return once the system sees the change, as
// on the simulated bus: the device's interface enabled (listed, its path opens) or disabled, and
// its arrival or removal notification handed to every window of this process that registered for
// it. The system starts a new child on its own time, so they wait for it (up to 10 s, then they
// say so on standard error and return all the same).
#include <windows.h>

#include <dbt.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "control_device.h"
#include "mirelsim.h"
#include "sim_call.h"

namespace {

HANDLE Session() {
  static HANDLE control = OpenControlDevice();  // closed by the system when the process ends
  return control;
}

struct Answer {
  bool carried = false;  // the host ran the call
  int32_t result = -1;
  uint32_t value = 0;
  std::vector<uint8_t> bytes;
  uint32_t Count() const { return carried ? static_cast<uint32_t>(result) : 0; }
};

// Runs the call on the device host; the answer's result stays -1 when it cannot be carried.
Answer Call(SimCall call, int id, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, const void* input = nullptr,
            uint32_t inputSize = 0, uint32_t outputRoom = 0) {
  Answer answer;
  if (Session() == INVALID_HANDLE_VALUE) return answer;
  std::vector<uint8_t> request(sizeof(SimCallArgs) + inputSize);
  const SimCallArgs args{call, id, a, b, c};
  std::memcpy(request.data(), &args, sizeof args);
  if (inputSize > 0) std::memcpy(request.data() + sizeof args, input, inputSize);
  std::vector<uint8_t> output(sizeof(SimCallResult) + outputRoom);
  DWORD returned = 0;
  if (!AskDriver(Session(), MirelDrvSimCall, request.data(), static_cast<DWORD>(request.size()), output.data(),
                 static_cast<DWORD>(output.size()), &returned) ||
      returned < sizeof(SimCallResult))
    return answer;
  SimCallResult result;
  std::memcpy(&result, output.data(), sizeof result);
  answer.carried = true;
  answer.result = result.result;
  answer.value = result.value;
  answer.bytes.assign(output.begin() + sizeof result, output.begin() + returned);
  return answer;
}

// Copies the answer's bytes to the caller's buffer (as many as fit).
void CopyOut(const Answer& answer, void* buffer, size_t capacity) {
  if (buffer != nullptr) std::memcpy(buffer, answer.bytes.data(), std::min(capacity, answer.bytes.size()));
}

// Fills up to capacity entries of one of the device's logs and returns its length.
template <typename Entry>
uint32_t CopyLog(SimCall call, int id, Entry* entries, uint32_t capacity) {
  if (entries == nullptr) capacity = 0;
  const uint32_t room = capacity * static_cast<uint32_t>(sizeof(Entry));
  const Answer answer = Call(call, id, capacity, 0, 0, nullptr, 0, room);
  CopyOut(answer, entries, room);
  return answer.Count();
}

uint32_t TextSize(const char* text) { return text ? static_cast<uint32_t>(std::strlen(text) + 1) : 0; }

// ---- Waiting for the notifications --------------------------------------------------------------

// A window of this process that counts the arrivals of the driver's marker interface. The system
// delivers the device notifications to a process one after the other, each to every window that
// registered for it, in the order they happened: when the marker's arrival is here, every device
// notification before it has been handled by the library's window too.
class MarkerProbe {
 public:
  static MarkerProbe& Get() {
    static MarkerProbe* probe = new MarkerProbe;  // its thread runs until the process ends
    return *probe;
  }
  bool Ready() const { return window_ != nullptr; }
  using Counts = std::array<uint64_t, MIRELDRV_MARKER_SLOTS>;
  Counts Arrivals() {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
  }
  // Whether a marker of the slots in `toggled` (bit n: slot n) arrived more often than `seen`
  // counted, by the deadline.
  bool AwaitArrival(const Counts& seen, uint32_t toggled, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] {
      for (unsigned slot = 0; slot < MIRELDRV_MARKER_SLOTS; ++slot)
        if ((toggled >> slot & 1u) != 0 && arrivals_[slot] > seen[slot]) return true;
      return false;
    });
  }

 private:
  MarkerProbe() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, &MarkerProbe::Main, this, 0, nullptr));
    WaitForSingleObject(ready_, 10000);
    CloseHandle(ready_);
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM event, LPARAM record) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(record);
    if (message == WM_DEVICECHANGE && event == DBT_DEVICEARRIVAL && header != nullptr &&
        header->dbcc_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
      const GUID first = MIRELDRV_MARKER_CLASS_INIT(0);
      const unsigned slot = header->dbcc_classguid.Data4[7];
      const bool marker = std::memcmp(&header->dbcc_classguid, &first, sizeof first - 1) == 0;
      auto& probe = *reinterpret_cast<MarkerProbe*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      std::lock_guard<std::mutex> lock(probe.mutex_);
      if (marker && slot < MIRELDRV_MARKER_SLOTS) ++probe.arrivals_[slot];
      probe.changed_.notify_all();
      return TRUE;
    }
    return DefWindowProcW(window, message, event, record);
  }

  static DWORD WINAPI Main(void* self) {
    auto* probe = static_cast<MarkerProbe*>(self);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"MirelSimDriverProbe";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
    bool registered = window != nullptr;
    if (registered) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(probe));
    for (unsigned slot = 0; registered && slot < MIRELDRV_MARKER_SLOTS; ++slot) {
      DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
      filter.dbcc_size = sizeof filter;
      filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
      filter.dbcc_classguid = MIRELDRV_MARKER_CLASS_INIT(slot);
      registered = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE) != nullptr;
    }
    if (registered) probe->window_ = window;
    SetEvent(probe->ready_);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Counts arrivals_{};
  HWND window_ = nullptr;
  HANDLE ready_ = nullptr;
};

// Every device notification that the system sent before the call has been handed to this
// process's windows: a marker toggled now has arrived. A window that registered a moment ago may
// miss the first marker (the system starts delivering to the process a little later), so another
// slot is toggled after a while, the while doubling up to 250 ms.
bool NotificationsDelivered(std::chrono::steady_clock::time_point deadline) {
  MarkerProbe& probe = MarkerProbe::Get();
  if (!probe.Ready()) return false;
  const MarkerProbe::Counts seen = probe.Arrivals();
  uint32_t toggled = 0;
  for (auto wait = std::chrono::milliseconds(10);; wait = std::min(2 * wait, std::chrono::milliseconds(250))) {
    ULONG slot = 0;
    if (!AskDriver(Session(), MirelDrvMark, nullptr, 0, &slot, sizeof slot) || slot >= MIRELDRV_MARKER_SLOTS)
      return false;
    toggled |= 1u << slot;
    const auto now = std::chrono::steady_clock::now();
    if (probe.AwaitArrival(seen, toggled, std::min(deadline, now + wait))) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

// One round: the host's bus and the driver are settled, and every notification they caused was
// handled in this process; nothing moved meanwhile.
bool SettledRound(std::chrono::steady_clock::time_point deadline) {
  const Answer before = Call(SimCall::Settled, 0);
  if (before.result != 0) return false;
  const auto roundEnd = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(250));
  if (!NotificationsDelivered(roundEnd)) return false;
  const Answer after = Call(SimCall::Settled, 0);
  return after.result == 0 && after.value == before.value;
}

// Whether a plugged child of the device has its interface enabled, as the driver says.
bool InterfaceOn(int id) {
  ULONG device = static_cast<ULONG>(id), on = 0;
  return AskDriver(Session(), MirelDrvInterfaceOn, &device, sizeof device, &on, sizeof on) && on != 0;
}

// After a plug (on) or an unplug that the host answered with `result` (0 or the new id: done):
// waits until the system sees it, and says on standard error when it did not in time.
int SeenBySystem(int id, bool on, int result) {
  constexpr auto kSystemWait = std::chrono::seconds(10);
  if (result < 0 || id <= 0) return result;
  const auto deadline = std::chrono::steady_clock::now() + kSystemWait;
  bool seen = false;
  while (!(seen = InterfaceOn(id) == on) && std::chrono::steady_clock::now() < deadline) Sleep(1);
  if (!seen || !NotificationsDelivered(deadline))
    std::fprintf(stderr, "MirelSim-driver: device %d: the system did not announce its %s within 10 s\n", id,
                 on ? "arrival" : "removal");
  return result;
}

// The system starts delivering notifications to a process a little after its first window
// registered for them: before the first plug call, a marker shows that it does, so that the
// call's notification reaches every window that registered before it.
void AwaitListening() {
  static const bool listening =
      NotificationsDelivered(std::chrono::steady_clock::now() + std::chrono::seconds(10));
  (void)listening;
}

}  // namespace

int MirelSim_AddDevice(uint16_t vid, uint16_t pid, const char* serial) {
  AwaitListening();
  const Answer answer = Call(SimCall::AddDevice, 0, vid, pid, serial != nullptr, serial, TextSize(serial));
  return answer.result > 0 ? SeenBySystem(answer.result, true, answer.result) : 0;
}

int MirelSim_Unplug(int id) {
  AwaitListening();
  return SeenBySystem(id, false, Call(SimCall::Unplug, id).result);
}

int MirelSim_Plug(int id) {
  AwaitListening();
  return SeenBySystem(id, true, Call(SimCall::Plug, id).result);
}

uint32_t MirelSim_InterfacePath(int id, char* buffer, uint32_t capacity) {
  const Answer answer = Call(SimCall::InterfacePath, id, capacity, 0, 0, nullptr, 0, capacity);
  CopyOut(answer, buffer, capacity);
  return answer.Count();
}

int MirelSim_SetSerial(int id, const char* serial) {
  return Call(SimCall::SetSerial, id, 0, 0, serial != nullptr, serial, TextSize(serial)).result;
}

int MirelSim_SetProduct(int id, const char* product) {
  return Call(SimCall::SetProduct, id, 0, 0, product != nullptr, product, TextSize(product)).result;
}

int MirelSim_SetModemStatus(int id, uint8_t modemStatus, uint8_t lineStatus) {
  return Call(SimCall::SetModemStatus, id, modemStatus, lineStatus).result;
}

int MirelSim_ModemControl(int id) { return Call(SimCall::ModemControl, id).result; }

int MirelSim_SetLoopback(int id, int on) { return Call(SimCall::SetLoopback, id, on != 0).result; }
int MirelSim_SetSilent(int id, int on) { return Call(SimCall::SetSilent, id, on != 0).result; }

int MirelSim_Send(int id, const void* bytes, uint32_t count) {
  if (!bytes && count) return -1;
  return Call(SimCall::Send, id, 0, 0, 0, bytes, count).result;
}

uint32_t MirelSim_Received(int id, void* buffer, uint32_t capacity) {
  const Answer answer = Call(SimCall::Received, id, capacity, buffer != nullptr, 0, nullptr, 0,
                             buffer != nullptr ? capacity : 0);
  CopyOut(answer, buffer, capacity);
  return answer.Count();
}

uint32_t MirelSim_VendorRequests(int id, MirelSimVendorRequest* records, uint32_t capacity) {
  return CopyLog(SimCall::VendorRequests, id, records, capacity);
}

uint32_t MirelSim_ControlLog(int id, uint32_t* codes, uint32_t capacity) {
  return CopyLog(SimCall::ControlLog, id, codes, capacity);
}

uint32_t MirelSim_DriverTimeout(int id) { return Call(SimCall::DriverTimeout, id).Count(); }

int MirelSim_Configuration(int id) { return Call(SimCall::Configuration, id).result; }
int MirelSim_SetConfiguration(int id, uint8_t value) { return Call(SimCall::SetConfiguration, id, value).result; }
int MirelSim_IsAcquired(int id) { return Call(SimCall::IsAcquired, id).result; }

uint32_t MirelSim_OpenHandles(int id) { return Call(SimCall::OpenHandles, id).Count(); }

uint32_t MirelSim_PendingTransfers(int id, uint8_t endpoint) {
  return Call(SimCall::PendingTransfers, id, endpoint).Count();
}

int MirelSim_SetPipes(int id, const MirelSimPipe* pipes, uint32_t count) {
  if (count > 32 || (!pipes && count)) return -1;
  return Call(SimCall::SetPipes, id, count, 0, 0, pipes, count * static_cast<uint32_t>(sizeof *pipes)).result;
}

int MirelSim_SetDescriptor(int id, uint8_t type, uint8_t index, const void* bytes, uint32_t length) {
  return Call(SimCall::SetDescriptor, id, type, index, bytes != nullptr, bytes, bytes ? length : 0).result;
}

int MirelSim_StallPipe(int id, uint8_t endpoint, int on) { return Call(SimCall::StallPipe, id, endpoint, on != 0).result; }
int MirelSim_SetWriteLimit(int id, uint32_t maxBytesPerWrite) {
  return Call(SimCall::SetWriteLimit, id, maxBytesPerWrite).result;
}
int MirelSim_SetPacing(int id, int on) { return Call(SimCall::SetPacing, id, on != 0).result; }

int MirelSim_FailIoctl(int id, uint32_t code, int times) {
  return Call(SimCall::FailIoctl, id, code, static_cast<uint32_t>(times)).result;
}

int MirelSim_FailTransfer(int id, uint8_t endpoint, int times) {
  return Call(SimCall::FailTransfer, id, endpoint, static_cast<uint32_t>(times)).result;
}

int MirelSim_SetPathUnreadable(int, int) { return -1; }
void MirelSim_FailListing(int) {}
void MirelSim_FailSubscribe(int) {}

// Quits the message loop of this process's notification window, when there is one.
void MirelSim_StopWatcher(void) {
  for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, L"USBDeviceIOClass", nullptr));) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) PostMessageW(window, WM_QUIT, 0, 0);
  }
}

int MirelSim_WaitSettled(uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (SettledRound(deadline)) return 0;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    Sleep(1);
  }
}
