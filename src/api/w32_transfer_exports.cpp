// SPDX-License-Identifier: MIT
// Moving bytes the Win32 way: reads and writes, synchronous or overlapped, their results and
// their end, the queues (purge, errors and status, the receive buffer's size). In the classic
// profile each gives its fixed result, FALSE.
#include "adapter/background_reader.h"
#include "adapter/comm_events.h"
#include "api/export.h"
#include "api/profile.h"
#include "api/status_mapping.h"
#include "api/w32_call.h"
#include "api/w32_errors.h"
#include "api/w32_port.h"

namespace {

constexpr DWORD kPurgeMask = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr DWORD kReceiveGrain = 64;
static_assert(CommErrorOverrun == CE_OVERRUN && CommErrorParity == CE_RXPARITY && CommErrorFrame == CE_FRAME &&
                  CommErrorBreak == CE_BREAK,
              "the line errors are the CE_ errors");

bool Served() { return ProfileSet_Active().rules.win32Calls; }

// Overlapped where the handle was opened so and the call gives an OVERLAPPED, else on the
// calling thread. *count (when given) receives the bytes moved so far.
BOOL Perform(const W32Call& call, const W32Operation& operation, LPDWORD count, LPOVERLAPPED overlapped) {
  const bool asynchronous = overlapped != nullptr && W32Port_IsOverlapped(call.port);
  if (!asynchronous && count == nullptr) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  uint32_t transferred = 0;
  const DWORD error = asynchronous ? W32Port_Start(call.port, call.record, operation, overlapped, &transferred)
                                   : W32Port_Run(call.port, call.record, operation, &transferred);
  if (count != nullptr) *count = transferred;
  return W32Call_End(call, error);
}

BOOL Transfer(FT_HANDLE handle, W32OperationKind kind, LPVOID buffer, DWORD size, LPDWORD count,
              LPOVERLAPPED overlapped) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(handle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  if (buffer == nullptr && size != 0) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  return Perform(call, W32Operation{kind, buffer, size, nullptr}, count, overlapped);
}

}  // namespace

extern "C" {

// With the timeouts of FT_W32_SetCommTimeouts (all 0 until then: the read waits for its count).
MIREL_EXPORT BOOL WINAPI FT_W32_ReadFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize,
                                         LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) {
  return Transfer(ftHandle, W32OperationKind::Read, lpBuffer, nBufferSize, lpBytesReturned, lpOverlapped);
}

MIREL_EXPORT BOOL WINAPI FT_W32_WriteFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize,
                                          LPDWORD lpBytesWritten, LPOVERLAPPED lpOverlapped) {
  return Transfer(ftHandle, W32OperationKind::Write, lpBuffer, nBufferSize, lpBytesWritten, lpOverlapped);
}

MIREL_EXPORT BOOL WINAPI FT_W32_WaitCommEvent(FT_HANDLE ftHandle, PULONG pulEvent, LPOVERLAPPED lpOverlapped) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  if (pulEvent == nullptr) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  *pulEvent = 0;
  DWORD ignored = 0;
  return Perform(call, W32Operation{W32OperationKind::Wait, nullptr, 0, pulEvent}, &ignored, lpOverlapped);
}

MIREL_EXPORT BOOL WINAPI FT_W32_GetOverlappedResult(FT_HANDLE ftHandle, LPOVERLAPPED lpOverlapped,
                                                    LPDWORD lpdwBytesTransferred, BOOL bWait) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS && call.port == nullptr) return FALSE;
  if (lpOverlapped == nullptr || lpdwBytesTransferred == nullptr) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  uint32_t transferred = 0;
  const DWORD error = W32Port_Result(call.port, lpOverlapped, bWait != FALSE, &transferred);
  *lpdwBytesTransferred = transferred;
  return W32Call_End(call, error);
}

// Ends every operation of the handle under way: they end with ERROR_OPERATION_ABORTED.
MIREL_EXPORT BOOL WINAPI FT_W32_CancelIo(FT_HANDLE ftHandle) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  W32Port_End(call.port, call.record, W32EndAll);
  return TRUE;
}

// The aborts end the operations under way; the clears drop what the device and the receive
// buffer hold (FT_Purge).
MIREL_EXPORT BOOL WINAPI FT_W32_PurgeComm(FT_HANDLE ftHandle, DWORD dwMask) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  if (dwMask == 0 || (dwMask & ~kPurgeMask) != 0) return W32Call_End(call, ERROR_INVALID_PARAMETER);
  uint32_t ends = 0;
  if ((dwMask & PURGE_RXABORT) != 0) ends |= W32EndReads;
  if ((dwMask & PURGE_TXABORT) != 0) ends |= W32EndWrites;
  if (ends != 0) W32Port_End(call.port, call.record, ends);
  const ULONG clears = ((dwMask & PURGE_RXCLEAR) != 0 ? FT_PURGE_RX : 0) | ((dwMask & PURGE_TXCLEAR) != 0 ? FT_PURGE_TX : 0);
  return W32Call_End(call, clears != 0 ? W32Errors_FromStatus(FT_Purge(ftHandle, clears)) : ERROR_SUCCESS);
}

// The line errors since the last call (CE_ bits), and the bytes waiting to be read and to go out.
MIREL_EXPORT BOOL WINAPI FT_W32_ClearCommError(FT_HANDLE ftHandle, LPDWORD lpdwErrors, LPFTCOMSTAT lpftComstat) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  const uint32_t errors = CommEvents_TakeErrors(BackgroundReader_CommEvents(call.record));
  if (lpdwErrors != nullptr) *lpdwErrors = errors;
  if (lpftComstat != nullptr) {
    ReaderStatus status{};
    BackgroundReader_StatusGet(call.record, &status);
    *lpftComstat = FTCOMSTAT{};
    lpftComstat->cbInQue = status.queued;
    lpftComstat->cbOutQue = W32Port_PendingWriteBytes(call.port);
  }
  return TRUE;
}

// The receive buffer's size, as FT_SetUSBParameters sets it: rounded up to a multiple of 64
// bytes, and into 64 to 65536 bytes. The transmit size is not used (a write returns once its
// bytes went out).
MIREL_EXPORT BOOL WINAPI FT_W32_SetupComm(FT_HANDLE ftHandle, DWORD dwReadBufferSize, DWORD) {
  if (!Served()) return FALSE;
  const W32Call call = W32Call_Enter(ftHandle);
  if (call.error != ERROR_SUCCESS) return FALSE;
  DWORD size = dwReadBufferSize < kReceiveBufferMin ? kReceiveBufferMin : dwReadBufferSize;
  size = size > kReceiveBufferMax ? kReceiveBufferMax : (size + kReceiveGrain - 1) / kReceiveGrain * kReceiveGrain;
  const Result result = BackgroundReader_CapacitySet(call.record, size);
  return W32Call_End(call, W32Errors_FromStatus(MirelUsb_StatusFromResult(result)));
}

}  // extern "C"
