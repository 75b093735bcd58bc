// SPDX-License-Identifier: MIT
// The data transfers of the device methods: the read with its inter-byte timeout and the write
// after the write gap. See mirel_device.h.
#include "adapter/mirel_config_data.h"
#include "adapter/mirel_device.h"
#include "containers/buffer.h"
#include "seam/kernel.h"
#include "usbio/io_handler.h"

namespace {

// The read loop, on the reader's lock for its whole run, so that a second read on the device
// waits for this one instead of taking packets from the same queue in between. It stops when
// a call fails, the destination is full, the reader is being destroyed, or timeoutMs passed
// since the last call that brought bytes (or since the start); with a timeout of 0 after the
// first call. Elapsed time is a tick difference, so the wrap of the tick does not end it early.
// Each pipe read waits no longer than the read has left: a device that sends nothing while it
// has nothing (no status bytes alone either) ends the read on its timeout, not on the driver's
// request timeout, and a pipe read that ran out is no failure. With a timeout of 0 the one pipe
// read waits as the request timeout lets it.
//
// The clock is read at the start and after each call that does not end the read; *lastTick
// receives the last tick read and *tickIsEnd whether it was read after the last call.
Result Gather(IOHandler* reader, Buffer* destination, uint32_t timeoutMs, uint32_t* lastTick, bool* tickIsEnd) {
  ACCESS_GUARD(reader);
  const uint32_t before = Buffer_CountGet(destination);
  uint32_t last = Sys_TickMs();
  uint32_t now = last;
  *lastTick = last;
  *tickIsEnd = false;
  Result result = ResultOk;
  for (;;) {
    const uint32_t had = Buffer_CountGet(destination);
    const uint32_t leftMs = timeoutMs != 0 ? timeoutMs - (now - last) : 0;  // never 0 with a timeout
    result = IOHandler_ReadToBuffer(reader, destination, Buffer_FreeGet(destination), leftMs);
    // The driver's request timeout, never shorter than the read timeout, may end the pipe read
    // with its own failure just as the read's time runs out: that read ended on its timeout.
    if (result == ResultNoBytes && timeoutMs != 0 && Sys_TickMs() - last >= timeoutMs) result = ResultOk;
    if (result != ResultOk || Buffer_FreeGet(destination) == 0 || IOHandler_IsClosing(reader)) break;
    now = Sys_TickMs();
    *lastTick = now;
    *tickIsEnd = true;
    if (Buffer_CountGet(destination) > had) last = now;
    if (now - last >= timeoutMs) break;
  }
  // Bytes that arrived are delivered; a pipe read that failed after them shows on the next read.
  return Buffer_CountGet(destination) > before ? ResultOk : result;
}

// The read enable handshake: set the flag, go on only when it reads back 1, clear it. On the
// configuration record's lock as a whole, so that two reads starting at once do not clear the
// flag under each other.
bool TakeReadEnable(MirelConfigData* config) {
  if (config == nullptr) return false;
  ACCESS_GUARD(config);
  MirelConfigData_ReadEnableSet(config, 1);
  if (MirelConfigData_ReadEnableGet(config) != 1) return false;
  MirelConfigData_ReadEnableSet(config, 0);
  return true;
}

// Writes the bytes on the writer's lock, so that *written is this call's count and not that of
// a write on another thread.
Result Send(IOHandler* writer, const void* bytes, uint32_t length, uint32_t* written) {
  ACCESS_GUARD(writer);
  const Result result = IOHandler_WriteBytes(writer, bytes, length);
  *written = IOHandler_LastCountGet(writer);
  return result;
}

}  // namespace

Result MirelDevice_Read(USBDeviceInformation* device, Buffer* destination, uint32_t* count) {
  if (device == nullptr || destination == nullptr || count == nullptr) return ResultMissing;
  MirelConfigData* config = MirelDevice_ConfigGet(device);
  if (!TakeReadEnable(config)) return ResultRefused;
  IOHandler* reader = MirelDevice_ReaderAcquire(device);
  if (reader == nullptr) return ResultMissing;
  uint32_t lastTick = 0;
  bool tickIsEnd = false;
  const Result result = Gather(reader, destination, MirelConfigData_ReadTimeoutGet(config), &lastTick, &tickIsEnd);
  IOHandler_Release(reader);
  // Without a write gap any tick up to the end gives the next write the same start (at once),
  // so the clock is read again only for a gap.
  const bool needEnd = !tickIsEnd && MirelConfigData_WriteGapMsGet(config) != 0;
  MirelConfigData_ReadEndTimeSet(config, needEnd ? Sys_TickMs() : lastTick);
  *count = Buffer_CountGet(destination);
  return result;
}

Result MirelDevice_Write(USBDeviceInformation* device, const void* bytes, uint32_t length, uint32_t* written) {
  if (device == nullptr || bytes == nullptr || written == nullptr) return ResultMissing;
  *written = 0;
  MirelConfigData* config = MirelDevice_ConfigGet(device);
  IOHandler* writer = MirelDevice_WriterAcquire(device);
  Result result = ResultMissing;
  if (config != nullptr && writer != nullptr) {
    if (length > IOHandler_TransferSizeGet(writer)) {
      // A write larger than one transfer is never sent: refused before any wait or byte is touched.
      result = ResultShortWrite;
    } else {
      WaitForWrite(config);
      // The bytes go to the pipe from the caller's memory; an empty write sends nothing.
      if (length != 0) result = Send(writer, bytes, length, written);
    }
  }
  IOHandler_Release(writer);
  return result;
}
