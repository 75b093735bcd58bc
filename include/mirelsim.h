// SPDX-License-Identifier: MIT
/**
 * @file mirelsim.h
 * The control panel of the simulated bus in libmirelusb-sim.so and MirelUsb-sim.dll.
 *
 * The simulated bus stands in for the generic vendor USB driver and the devices behind it. A test
 * or a demo adds devices, plugs and unplugs them, makes them send bytes, takes what they received
 * and makes the driver refuse requests. Every entry may be called from any thread, also while the
 * library runs its detection thread. Plain C; ids are those returned by MirelSim_AddDevice.
 *
 * The same entries drive devices emulated behind the kernel's usbfs interface on umockdev, for
 * the library for real devices (libmirelsim-usbfs.so.1, its own package with the pkg-config file
 * mirelsim-usbfs; mirel-emulate runs an unchanged host program on such devices). There they work
 * as described here, with these differences:
 *
 *   - the process needs umockdev's preload (LD_PRELOAD=libumockdev-preload.so.0, or linked with
 *     -Wl,--no-as-needed -lumockdev-preload ahead of the other libraries): without it
 *     MirelSim_AddDevice adds nothing, answers 0 and says why on standard error;
 *   - interface paths are `\\?\usb#vid_xxxx&pid_xxxx#1-N#{71eb029c-...}` (bus 1, port N: the id),
 *     and the kernel configures a device when it arrives (MirelSim_Configuration reads 1 at once);
 *   - MirelSim_OpenHandles counts the open files on the device node, MirelSim_IsAcquired tells
 *     whether its interface is claimed;
 *   - MirelSim_FailIoctl takes only the vendor-request code (the device stalls that many vendor
 *     requests) and the port-cycle code (that many port resets re-enumerate the device: the reset
 *     reports it gone, and its removal and arrival follow as uevents), and answers -1 for every
 *     other code;
 *   - MirelSim_SetPipes, and MirelSim_SetDescriptor of the device or configuration descriptor,
 *     reach the descriptors the host keeps only at the device's next arrival;
 *   - MirelSim_WaitSettled waits until no port reset waits for the library to claim the device
 *     again and no uevent or request has come for 60 ms;
 *   - without a generic driver, MirelSim_ControlLog and MirelSim_DriverTimeout answer 0,
 *     MirelSim_SetPathUnreadable answers -1, and MirelSim_FailListing, MirelSim_FailSubscribe and
 *     MirelSim_StopWatcher do nothing.
 */
#ifndef MIRELSIM_H
#define MIRELSIM_H

#include <stdint.h>

/** @cond platform_types */
#if defined(_WIN32)
#define MIRELSIM_API /* exported through the library's .def file */
#else
#define MIRELSIM_API __attribute__((visibility("default")))
#endif
/** @endcond */

#ifdef __cplusplus
extern "C" {
#endif

/** One vendor control request as the device received it. */
typedef struct MirelSimVendorRequest {
  uint8_t request; /**< the request code (bRequest) */
  uint16_t value;  /**< its value (wValue) */
  uint16_t index;  /**< its index (wIndex) */
} MirelSimVendorRequest;

/** One pipe of the device's configuration, as the driver lists it. */
typedef struct MirelSimPipe {
  uint32_t type;            /**< 0 control, 1 isochronous, 2 bulk, 3 interrupt */
  uint32_t maxTransferSize; /**< the most bytes one transfer on the pipe takes */
  uint16_t maxPacketSize;   /**< the endpoint's packet size */
  uint8_t endpoint;         /**< the endpoint address; bit 7 set: IN */
} MirelSimPipe;

/** @name Devices on the bus */
/** @{ */

/** Adds a simulated device and plugs it in: found by the start-up enumeration when added before
   device handling is set up, announced as an arrival afterwards. serial is ASCII text of at most
   126 characters; NULL makes a device without a serial-number string. Returns its id (> 0), or 0.
   Its interface path is `\\?\usb#vid_xxxx&pid_xxxx#simNNNN#{71eb029c-...}` (NNNN: the id). */
MIRELSIM_API int MirelSim_AddDevice(uint16_t vid, uint16_t pid, const char *serial);
/** Unplugs the device: pending reads and writes on its handles fail, its handles stay useless, and
   opening its path fails until it is plugged in again. During the return after a port cycle it
   cancels that return. 0 on success, -1 when it is not on the bus. */
MIRELSIM_API int MirelSim_Unplug(int id);
/** Plugs the device in again under the same interface path. 0 on success, -1 when already in. */
MIRELSIM_API int MirelSim_Plug(int id);
/** Writes the device's interface path (zero-terminated, cut to capacity) and returns its length
   without the terminator; 0 for an unknown id. */
MIRELSIM_API uint32_t MirelSim_InterfacePath(int id, char *buffer, uint32_t capacity);
/** Changes the serial-number string the device reports; NULL: the device has none. 0 or -1. */
MIRELSIM_API int MirelSim_SetSerial(int id, const char *serial);

/** Gives the device a product string (ASCII, at most 126 characters; the device descriptor then
   names it), or none with NULL (the default). The library reads it at its next inspection. 0 or -1. */
MIRELSIM_API int MirelSim_SetProduct(int id, const char *product);

/** @} */

/** @name Modem and line status */
/** @{ */

/** The status bits the device reports in front of every IN packet: modem bits 0x10 CTS, 0x20 DSR,
   0x40 RI, 0x80 DCD (default CTS and DSR) and line bits 0x02 overrun, 0x04 parity, 0x08 framing,
   0x10 break (default none); other bits are ignored. In loopback CTS and DSR follow the lines the
   host drives instead (RTS and DTR, raised after each arrival), and a break the host sends shows
   as the line's break bit. The bits survive unplugging. 0, or -1 for an unknown id. */
MIRELSIM_API int MirelSim_SetModemStatus(int id, uint8_t modemStatus, uint8_t lineStatus);
/** The modem control lines as the host last drove them: bit 0 DTR, bit 1 RTS, bit 2 break; -1 for
   an unknown id. */
MIRELSIM_API int MirelSim_ModemControl(int id);
/* The device also has the bit modes of a 232R (vendor requests 11 and 12): the data bus pins
   D0 to D7 are TXD, RXD, RTS#, CTS#, DTR#, DSR#, DCD#, RI#. Outside a bit-bang mode the UART
   drives TXD, RTS# and DTR#; in the asynchronous and synchronous bit-bang modes the bytes the
   host writes drive the pins its mask makes outputs (and, synchronously, each byte sends the
   host the pins as they were before it). The other pins read the status bits set here (CTS#,
   DSR#, DCD#, RI#, active low) or are pulled up; in loopback the plug wires TXD to RXD, RTS# to
   CTS# and DTR# to DSR#. In the CBUS bit-bang mode the host reads the four CBUS pins. Its
   EEPROM of 128 words (requests 0x90 to 0x92: read, write, erase) comes erased (0xFFFF) and
   keeps its words across unplugging and port cycles. */

/** @} */

/** @name Data */
/** @{ */

/** on != 0: bytes that the host writes come back on the IN pipe instead of being received. */
MIRELSIM_API int MirelSim_SetLoopback(int id, int on);
/** on != 0: the device stays silent while it has nothing to send: an IN transfer waits (the device
   answers it with NAK) until data bytes come for the host, where the device otherwise answers with
   its two status bytes alone once its latency timer has run out; a status change then reaches the
   host only with data. Off by default; it survives unplugging and port cycles. 0 or -1. */
MIRELSIM_API int MirelSim_SetSilent(int id, int on);
/** The device sends these bytes to the host, in packets of 62 data bytes. 0, or -1 when the
   device is not on the bus. */
MIRELSIM_API int MirelSim_Send(int id, const void *bytes, uint32_t count);
/** Takes up to capacity of the bytes the device received from the host, oldest first, and returns
   how many it took. With a NULL buffer it takes nothing and returns how many are waiting. */
MIRELSIM_API uint32_t MirelSim_Received(int id, void *buffer, uint32_t capacity);

/** @} */

/** @name What the device and the driver saw */
/** @{ */

/** All vendor requests the device performed since it was added, oldest first: fills up to
   capacity records and returns the total number. */
MIRELSIM_API uint32_t MirelSim_VendorRequests(int id, MirelSimVendorRequest *records, uint32_t capacity);
/** The control codes the driver received for the device since it was added, oldest first
   (refused ones included): fills up to capacity and returns the total number. */
MIRELSIM_API uint32_t MirelSim_ControlLog(int id, uint32_t *codes, uint32_t capacity);
/** The timeout last set through the device parameters (5000 after each arrival); 0 when unknown. */
MIRELSIM_API uint32_t MirelSim_DriverTimeout(int id);
/** The device's configuration value (0 until configured), or -1 for an unknown id. */
MIRELSIM_API int MirelSim_Configuration(int id);
/** Puts the device into a configuration value of the test's choosing (for instance 2). 0 or -1. */
MIRELSIM_API int MirelSim_SetConfiguration(int id, uint8_t value);
/** 1 while the driver holds the device acquired, 0 when not, -1 for an unknown id. */
MIRELSIM_API int MirelSim_IsAcquired(int id);
/** Number of handles open on the device (also those made useless by a removal). */
MIRELSIM_API uint32_t MirelSim_OpenHandles(int id);
/** Number of reads or writes currently waiting on the device's pipe with that endpoint address. */
MIRELSIM_API uint32_t MirelSim_PendingTransfers(int id, uint8_t endpoint);

/** @} */

/** @name Shaping the device */
/** @{ */

/** Replaces the pipes of the device's configuration (at most 32). The default is a bulk IN pipe
   0x81 and a bulk OUT pipe 0x02, each with maximum packet size 64 and transfer size 4096. */
MIRELSIM_API int MirelSim_SetPipes(int id, const MirelSimPipe *pipes, uint32_t count);
/** Makes the device answer the descriptor request of that type and index with exactly these bytes
   (at most 4096, malformed ones included); bytes NULL restores its own answer. 0 or -1. */
MIRELSIM_API int MirelSim_SetDescriptor(int id, uint8_t type, uint8_t index, const void *bytes,
                                        uint32_t length);
/** on != 0: transfers on the pipe with that endpoint address wait until it is released again
   (or until they are cancelled, their handle closed or the device unplugged). */
MIRELSIM_API int MirelSim_StallPipe(int id, uint8_t endpoint, int on);
/** At most this many bytes go out per pipe write (partial writes); 0xFFFFFFFF: no limit. */
MIRELSIM_API int MirelSim_SetWriteLimit(int id, uint32_t maxBytesPerWrite);
/** on != 0: the device's serial line is paced (off by default, and bytes then cross the device at
   once). Bytes cross the line at the baud rate the host set, one start bit, the data bits, the
   parity bit and the stop bits per character (9600 baud 8N1 until the host sets its own, and
   again after every port cycle). The device has a transmit and a receive buffer of 256 bytes
   each: it takes an OUT packet only while its transmit buffer has room for it, sends an IN
   packet when 62 data bytes wait or its latency timer ran out (IN transfers waiting take the
   packets as they fill, as USB carries them), and loses the bytes that arrive at a full receive
   buffer with no transfer waiting, reporting the overrun (bit 1 of the line status byte) in the
   next IN transfer; with RTS/CTS flow control in loopback its RTS holds its own transmitter
   while the receive buffer is full instead. In loopback the line brings every byte back;
   otherwise MirelSim_Send's bytes arrive over the line and MirelSim_Received gets the bytes that
   have crossed it. Switching it off hands every byte still on the line over at once. 0 or -1. */
MIRELSIM_API int MirelSim_SetPacing(int id, int on);

/** @} */

/** @name Fault injection
 * For each: times > 0 refuses that many of the next calls, -1 every one until called with 0. */
/** @{ */

/** The driver refuses the next `times` requests with this control code. 0 or -1. */
MIRELSIM_API int MirelSim_FailIoctl(int id, uint32_t code, int times);
/** The next `times` reads or writes on the pipe with that endpoint address fail. 0 or -1. */
MIRELSIM_API int MirelSim_FailTransfer(int id, uint8_t endpoint, int times);
/** The device's path is listed but cannot be read (the listing skips it). 0 or -1. */
MIRELSIM_API int MirelSim_SetPathUnreadable(int id, int on);
/** The next `times` listings of present devices cannot be had. */
MIRELSIM_API void MirelSim_FailListing(int times);
/** The next `times` subscriptions to device events fail. */
MIRELSIM_API void MirelSim_FailSubscribe(int times);

/** @} */

/** @name Event delivery */
/** @{ */

/** Makes the running (or the next) event loop return 0. */
MIRELSIM_API void MirelSim_StopWatcher(void);
/** Waits until no port cycle is under way, no event waits for delivery and none is being
   delivered. 0 when settled, -1 when timeoutMs passed first. */
MIRELSIM_API int MirelSim_WaitSettled(uint32_t timeoutMs);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* MIRELSIM_H */
