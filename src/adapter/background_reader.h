// SPDX-License-Identifier: MIT
// The background reader of the full D2XX profile: from open to close, a thread of the library
// reads the device's IN pipe into a receive buffer, so that bytes are taken off the device while
// the host is not in FT_Read, as D2XX hosts expect. FT_Read, the queue and status calls and the
// event notification are served from it.
//
// Each device record owns one reader for its whole life (USBDeviceInformation_HostReaderSet); a
// session runs from BackgroundReader_Start (the device's Open method) to BackgroundReader_Stop
// (its Close method), or ends by itself when the device goes (its pipe handler is destroyed by
// the tear-down). Nothing received is dropped by the library: when the buffer is full the thread
// takes no more transfers until there is room again, so the rest waits in the device.
//
// A host thread that reads while the buffer holds less than it wants performs the next transfer
// itself, while the thread stands aside (from the read's start until kStandAsideMs after its
// end), so that a round trip costs no hand-off between threads; the transfer is the thread's in
// every other respect (sized to the room left, decoded, its events raised).
//
// The transfers are decoded as every IN transfer is (in_transfer.h): the data bytes go to the
// buffer, and the newest pair of modem and line status bytes is kept. The write gap of the device is
// left to FT_Read: the reader's transfers do not move it.
#pragma once
#include <cstdint>
#include "adapter/read_deadline.h"
#include "runtime/results.h"

struct Buffer;
struct CommEvents;
struct USBDeviceInformation;

// The receive buffer's size: 64 KiB until FT_SetUSBParameters sets another, at each open.
constexpr uint32_t kReceiveBufferDefault = 65536;
constexpr uint32_t kReceiveBufferMin = 64;
constexpr uint32_t kReceiveBufferMax = 65536;

// The event bits of FT_SetEventNotification that the reader raises.
enum : uint32_t {
  ReaderEventRxChar = 1,      // bytes arrived
  ReaderEventModemStatus = 2, // the modem status bits (CTS, DSR, RI, DCD) changed
  ReaderEventLineStatus = 4,  // a line error bit (overrun, parity, framing, break) became set
};

// Starts a session on an opened device: an empty buffer of the default size, no status yet, no
// event armed, not paused, and the thread reading the device's first reader pipe. A session that
// ended by itself before (an unplug) is waited for first. A device without a reader pipe gets a
// session without a thread (nothing arrives). ResultMissing for no record, ResultNoMemory when
// memory runs out, ResultRefused when the thread cannot be started.
Result BackgroundReader_Start(USBDeviceInformation* device);
// Ends the session: disarms the event notification (no signal of the host's event is under way
// once this returns), and asks the thread to end. The caller then destroys the pipe handlers,
// which cancels a transfer under way, and waits with BackgroundReader_AwaitEnd.
void BackgroundReader_RequestStop(USBDeviceInformation* device);
// Waits until the session's thread has ended; at once when none runs.
void BackgroundReader_AwaitEnd(USBDeviceInformation* device);

// Moves received bytes into the destination, up to its free space, until the deadline says the
// read is done (read_deadline.h), the session ended (unplug, or a close on another thread: what
// is there is given at once), or BackgroundReader_EndReads was called after *endMark was taken
// (without a mark: after the read began); *ended, when given, then is true, else false. Reads on
// one device take turns. ResultOk; ResultNoBytes when the session ended before any byte came;
// ResultMissing for a missing argument or no reader.
Result BackgroundReader_Read(USBDeviceInformation* device, Buffer* destination, const ReadDeadline& deadline,
                             bool* ended = nullptr, const uint32_t* endMark = nullptr);
// Ends every read under way or waiting for its turn, with the bytes each already took.
void BackgroundReader_EndReads(USBDeviceInformation* device);
// A mark for BackgroundReader_Read: a read given it also ends for an EndReads that came between
// the mark and the read's start. 0 without a reader.
uint32_t BackgroundReader_ReadEndMark(USBDeviceInformation* device);
// The comm events that the reader feeds with every packet (comm_events.h), whose session runs
// with the reader's: it begins at Start and ends at RequestStop (Closed) or when the thread ends
// by itself (DeviceLeft). None until the device's first session.
CommEvents* BackgroundReader_CommEvents(USBDeviceInformation* device);

// What the queue and status calls report: the bytes waiting in the buffer, the newest modem and
// line status bytes (0 before the first transfer) and the event bits raised since the last
// TakeEvents. False without a reader.
struct ReaderStatus {
  uint32_t queued;
  uint8_t modemStatus;
  uint8_t lineStatus;
};
bool BackgroundReader_StatusGet(USBDeviceInformation* device, ReaderStatus* status);
// The event bits raised since the last call, cleared. 0 without a reader.
uint32_t BackgroundReader_TakeEvents(USBDeviceInformation* device);

// Drops every byte in the buffer (FT_Purge of the receive side).
void BackgroundReader_Drop(USBDeviceInformation* device);
// Pauses the thread once its transfer under way (if any) is in, or lets it go on.
void BackgroundReader_Pause(USBDeviceInformation* device, bool paused);
// The buffer's size from the next transfer on (the one under way was sized for the old one; the
// caller checks the range); bytes already there are kept even when there are more than the new
// size. ResultMissing without a reader, ResultNoMemory when memory runs out.
Result BackgroundReader_CapacitySet(USBDeviceInformation* device, uint32_t bytes);
// Arms the event notification: the reader raises the events of `mask` and signals hostEvent (the
// host's event, Sys_HostEventSignal) whenever one is raised. Mask 0 or no event disarms. Once it
// returns, the previous event is no longer signalled. ResultMissing without a reader.
Result BackgroundReader_EventsArm(USBDeviceInformation* device, uint32_t mask, void* hostEvent);
