// SPDX-License-Identifier: MIT
// The device methods of the Mirel device: the DeviceMethods table that every registration
// installs. They join the device record, its serial configuration record (MirelConfigData), the
// driver requests and the pipe stream handlers (IOHandler). They hold no lock of their own
// beyond those of the objects they use; a read holds its reader's lock for its whole loop, so
// that two reads on one device take turns instead of taking packets from one queue in turn.
#pragma once
#include <cstdint>
#include "device/device_methods.h"
#include "runtime/results.h"
#include "seam/driver_ioctl.h"

struct Buffer;
struct IOHandler;
struct MirelConfigData;
struct USBDeviceInformation;

// The table of the classic profile: Open, Close, Read, Write, SetTimeouts and Reset; Prepare
// and Spare stay empty. The full profile's table is built on it (full_profile_methods.h).
DeviceMethods MirelDevice_Methods();

// Configures the device (configuration value 1, transfer size 4096) and binds one handler per
// pipe: USBDeviceIO_OpenPipes. ResultMissing for no record.
Result MirelDevice_Open(USBDeviceInformation* device);
// Brings the device to configuration 1, reads its pipe list (at most the 32 entries the record
// holds, whatever count it reports) and, while the results are ResultOk, binds each pipe in order: a
// "USS Reader" with read access and sharing into the reader list for an IN pipe, a "USS Writer"
// with write access and sharing into the writer list otherwise. A bulk or interrupt pipe whose
// maximum packet size leaves no room for data besides the status bytes (0, 1 or 2) fails the
// whole configuration with ResultDriverFailed before any pipe is bound. A pipe without a usable
// transfer size, or whose handle cannot be had, gives ResultDriverFailed; no memory for a handler gives
// ResultNoMemory (a handler that could not allocate its buffers is kept in its list, for the
// tear-down). Handlers made before a failing step stay in the lists. ResultMissing for a missing
// argument.
Result USBDeviceIO_OpenPipes(const ConfigurationRequest* request, USBDeviceInformation* device);
// The largest transfer size taken from a device: 64 KiB is plenty for this device.
constexpr uint32_t kLargestTransfer = 64 * 1024;
// The transfer size of a pipe's handler: for bulk and interrupt pipes the maximum transfer size,
// cut to kLargestTransfer, rounded down to a multiple of the maximum packet size (as it is when
// the packet size is 0); for the others the maximum packet size. 0 means the pipe is not usable.
uint32_t MirelDevice_PipeTransferSize(const PipeInfo& pipe);
// Destroys every writer, then every reader (cancelling and closing their pipes). ResultMissing
// for no record or a missing list (the readers are left alone when the writer list is missing),
// else ResultOk.
Result MirelDevice_Close(USBDeviceInformation* device);

// Gathers received bytes from the first reader until the destination is full or no new byte
// came for the read timeout (measured from the last call that brought bytes; exactly one
// gathering call when it is 0), or the reader is being destroyed; then sets the next write gap
// and *count = the destination's byte count. Each pipe read waits at most what the read timeout
// has left; one that runs out is no failure. The result is ResultOk whenever bytes were
// gathered, even when a later pipe read failed (that failure shows on the next read); otherwise
// the failing step's result (ResultNoBytes for a pipe read without bytes). ResultMissing for a
// missing argument or no reader, ResultRefused without a configuration record.
Result MirelDevice_Read(USBDeviceInformation* device, Buffer* destination, uint32_t* count);
// Waits for the write gap, then writes the bytes through the first writer. *written = the bytes
// this call sent: 0 when it sent none (also without a writer or configuration record, or for a
// count of 0). ResultMissing for a missing argument, writer or configuration record, or a count
// of 0 (after the wait); ResultShortWrite when not every byte went out (also for more bytes than
// the writer's transfer size).
Result MirelDevice_Write(USBDeviceInformation* device, const void* bytes, uint32_t length, uint32_t* written);
// Stores both timeouts in the configuration record (when there is one) and sets the driver's
// request timeout to the larger one. ResultMissing for no record or device handle, else the
// driver's result.
Result MirelDevice_SetTimeouts(USBDeviceInformation* device, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
// Vendor request 0 with the values 0 (reset), 1 and 2 (purge receive, transmit side), stopping at
// the first that fails with its result (ResultMissing without a device handle,
// ResultDriverFailed when refused).
Result MirelDevice_Reset(USBDeviceInformation* device);

// The device's configuration record: its settings object when that is a "MirelConfigData" with
// a record, else none. Read without the record's lock (the field is atomic).
MirelConfigData* MirelDevice_ConfigGet(USBDeviceInformation* device);
// The same, giving the device its configuration record first when it has none (its defaults and
// a write timer of its own); none when memory runs out. A record once set is kept.
MirelConfigData* MirelDevice_ConfigEnsure(USBDeviceInformation* device);
// The handler of the first reader (writer), or none. Without a reference: only for a caller that
// knows the handlers cannot be destroyed meanwhile; everything else uses the Acquire forms.
IOHandler* MirelDevice_ReaderGet(USBDeviceInformation* device);
IOHandler* MirelDevice_WriterGet(USBDeviceInformation* device);
// The same with a reference taken under the list's lock; hand it back with IOHandler_Release.
IOHandler* MirelDevice_ReaderAcquire(USBDeviceInformation* device);
IOHandler* MirelDevice_WriterAcquire(USBDeviceInformation* device);
