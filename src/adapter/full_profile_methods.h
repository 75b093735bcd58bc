// SPDX-License-Identifier: MIT
// The device methods of the full D2XX profile: the DeviceMethods table that the registrations
// give their devices when the host chose the full profile (api/profile.h). Where the profiles
// agree it holds the classic methods (mirel_device.h: SetTimeouts); where they differ,
// these, each a classic method and what the full profile adds to it:
//   Write    any count, in transfers of the OUT pipe's size with the write gap before each, until
//            every byte went out or the write timeout since the call began (0: none), and the
//            comm events' "last byte went out";
//   Open     the pipes (MirelDevice_Open), then the background reader (background_reader.h);
//   Close    the reader ended around the classic close, so that no host event is signalled after;
//   Read     from the reader's receive buffer, until the count or the read timeout since the call
//            began (0: none), the end of the session, or a purge;
//   Prepare  the product string read as the device's description (the classic table has none);
//   Reset    the classic reset, then the receive buffer emptied as the device's buffers are.
#pragma once
#include <cstdint>
#include "adapter/read_deadline.h"
#include "adapter/write_watch.h"
#include "device/device_methods.h"
#include "runtime/results.h"

struct Buffer;
struct USBDeviceInformation;

// The table: FullProfile_Open, FullProfile_Close, FullProfile_Read, FullProfile_Write,
// MirelDevice_SetTimeouts, FullProfile_Prepare, FullProfile_Reset; Spare stays empty.
DeviceMethods FullProfile_DeviceMethods();

// MirelDevice_Open, then BackgroundReader_Start, whose failure fails the open.
Result FullProfile_Open(USBDeviceInformation* device);
// Asks the background reader to end (disarming the host's event), runs MirelDevice_Close (whose
// destruction of the reader pipe cancels the reader's transfer), then waits for the reader's
// thread. MirelDevice_Close's result.
Result FullProfile_Close(USBDeviceInformation* device);
// FT_Read: FullProfile_ReadFor with the configuration record's read timeout
// (ReadDeadline_ForTimeout: since the call began, 0 = none). *count = the destination's byte
// count. ResultMissing for a missing argument or a device without a reader; ResultNoBytes when
// the session ended (unplug, close) before any byte came.
Result FullProfile_Read(USBDeviceInformation* device, Buffer* destination, uint32_t* count);
// The one read of the full profile, for every rule of when it returns: BackgroundReader_Read
// with the deadline (and its ended and endMark), then the write gap from the end of the read,
// as after a classic read.
Result FullProfile_ReadFor(USBDeviceInformation* device, Buffer* destination, const ReadDeadline& deadline,
                           bool* ended = nullptr, const uint32_t* endMark = nullptr);
// The one write of the full profile (FT_Write, and the Win32-style write with its own limit):
// the bytes in transfers of at most the OUT pipe's transfer size, each after the write gap
// (WaitForWrite), until all went out, or limitMs passed since the call began (kNoTimeLimit:
// none), or WriteWatch_EndWrites ended it (write_watch.h; with endMark, also one that came
// since the mark was taken, before the write began). *written = the bytes that went out,
// *stop (when given) why it stopped early. When every byte went out the comm events hear that
// the last one did. ResultOk when every byte went out or the limit or an end stopped it; a
// failed transfer's result otherwise (an unplug: ResultShortWrite), with the count that went out
// before, and the system's reason as the thread's last error (SYS_ERROR_DEVICE_NOT_CONNECTED: the
// device left, before its removal is reported). ResultMissing for a missing argument, no bytes
// or no writer.
Result FullProfile_WriteWithin(USBDeviceInformation* device, const void* bytes, uint32_t length, uint32_t limitMs,
                               uint32_t* written, WriteStop* stop, const uint32_t* endMark = nullptr);
// FT_Write: FullProfile_WriteWithin with the configuration record's write timeout (0 = none).
Result FullProfile_Write(USBDeviceInformation* device, const void* bytes, uint32_t length, uint32_t* written);
// Gives the device its product string as its description when its device descriptor names one
// (kept as it was when not). ResultOk: a device without a readable product string is served all
// the same.
Result FullProfile_Prepare(USBDeviceInformation* device);
// MirelDevice_Reset; when the device took it, the receive buffer is emptied too.
Result FullProfile_Reset(USBDeviceInformation* device);
