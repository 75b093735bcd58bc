// SPDX-License-Identifier: MIT
/**
 * @file ftd2xx.h
 * The D2XX function interface as MirelUsb provides it: the types, constants, records and the
 * functions of FTDI's published D2XX interface, with their published argument lists. A host program
 * written against D2XX compiles against this header unchanged, in C or C++.
 *
 * On Windows the system types come from <windows.h>. Elsewhere this header defines the
 * Windows-style types itself, with the widths D2XX gives them on every platform (DWORD, ULONG and
 * LONG are 32 bits). A host that already has these types from a header of its own defines
 * MIREL_HOST_HAS_WINDOWS_TYPES before including this one.
 *
 * The library's own sources are built with MIREL_BUILDING_LIBRARY: they include no system header,
 * so on Windows this header then declares the system types itself, exactly as the system defines
 * them, and the system records only by their tags.
 *
 * Two profiles. The library serves these functions in one of two ways, chosen by the host's
 * environment at its first call of any function here, and kept for the life of the process:
 * MIREL_D2XX_PROFILE_VARIABLE ("MIRELUSB_D2XX") set to "full" selects the full profile, in which
 * the functions that the device can serve do real work (the device's IN pipe is read in the
 * background from open to close, the modem lines, break, latency timer, purge, queue and event
 * calls, opening by index, description or location, the Win32-style FT_W32_ family); "classic"
 * selects the classic profile, in
 * which only the twelve functions of the classic set work and the others give their fixed
 * results. The value is read without regard to case. Unset, empty or any other value gives the
 * library's default: the full profile for the Linux libraries (libmirelusb.so,
 * libmirelusb-sim.so), the classic profile for the DLLs (MirelUsb.dll, MirelUsb-sim.dll). The page @ref profiles lists which functions each profile
 * serves; each function's comment below says what it does in each.
 *
 * Handles. A device handle (FT_HANDLE) is the device's own: FT_OpenEx() gives the same one every
 * time the device is opened, and it stays valid for the whole process, also after the device was
 * unplugged; what a call on it can do then depends on the device's state. A value that is not a
 * device handle is answered with #FT_INVALID_HANDLE and never read through. Every call may race an
 * unplug: it then fails with its status, and loses no byte already received. Full: a call whose
 * request or transfer finds the device gone gives #FT_INVALID_HANDLE (FT_Read() and FT_Write()
 * keep their own failure, #FT_IO_ERROR and #FT_FAILED_TO_WRITE_DEVICE), and from then on every
 * call on the handle finds the device gone, whether or not the system has reported the removal.
 *
 * Vendor requests. The line settings, the reset and, in the full profile, the modem lines, break,
 * latency timer, characters and purge send FTDI's vendor requests to the device. A request the
 * driver or the device refuses gives #FT_IO_ERROR; a device without a device handle (unplugged)
 * gives #FT_INVALID_ARGS (classic; full: a device that left gives #FT_INVALID_HANDLE).
 */
#ifndef MIREL_FTD2XX_H
#define MIREL_FTD2XX_H

/** @cond platform_types */
#if defined(_WIN32) && !defined(MIREL_BUILDING_LIBRARY)
#include <windows.h>
#else
#include <stdint.h>

#ifndef MIREL_HOST_HAS_WINDOWS_TYPES
#if defined(_WIN32)
typedef unsigned long DWORD;
typedef unsigned long ULONG;
typedef long LONG;
#else
typedef uint32_t DWORD;
typedef uint32_t ULONG;
typedef int32_t LONG;
#endif
typedef unsigned char UCHAR;
typedef unsigned char BYTE;
typedef unsigned short USHORT;
typedef unsigned short WORD;
typedef int BOOL;
typedef void* PVOID;
typedef void* LPVOID;
typedef void* HANDLE;
typedef DWORD* LPDWORD;
typedef WORD* LPWORD;
typedef UCHAR* PUCHAR;
typedef char* PCHAR;
typedef LONG* LPLONG;
typedef ULONG* PULONG;
typedef const char* LPCTSTR;

#if defined(_WIN32)
/* The system's own layout (in its declaration Offset and OffsetHigh share a union with a pointer
 * of the same size): the library reads hEvent and writes Internal and InternalHigh. */
typedef uintptr_t ULONG_PTR;
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;
/* Passed on untouched: the tag is enough. */
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
#else
/* Only as much of the system records as the FT_W32_ declarations need. hEvent is null or the
 * address of the host's EVENT_HANDLE (below). */
typedef struct _OVERLAPPED {
  DWORD Internal;
  DWORD InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
#endif
#endif /* MIREL_HOST_HAS_WINDOWS_TYPES */

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef WINAPI
#if defined(_WIN32)
#define WINAPI __stdcall
#else
#define WINAPI
#endif
#endif

#endif /* _WIN32 && !MIREL_BUILDING_LIBRARY */
/** @endcond */

/* ---- The system's constants of the FT_W32_ functions ----------------------------------- */
/* On Windows they come from <windows.h>, with the same values; elsewhere this header declares
 * them, each only where the host has not defined it already. */
#if !defined(_WIN32) || defined(MIREL_BUILDING_LIBRARY)
/** @{ */
/** What FT_W32_CreateFile() takes as its access, creation and attribute arguments (read, write,
 * open an existing device, no special attributes; FILE_FLAG_OVERLAPPED opens for overlapped use). */
#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#endif
#ifndef OPEN_EXISTING
#define OPEN_EXISTING 3
#endif
#ifndef FILE_ATTRIBUTE_NORMAL
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#endif
#ifndef FILE_FLAG_OVERLAPPED
#define FILE_FLAG_OVERLAPPED 0x40000000
#endif
/** @} */
#ifndef INVALID_HANDLE_VALUE
/** What FT_W32_CreateFile() gives when it fails (all bits set, never a device handle). */
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#endif
#ifndef MAXDWORD
/** The largest DWORD: an #FTTIMEOUTS field with this value has its special meaning. */
#define MAXDWORD 0xFFFFFFFF
#endif

/** @{ */
/** FTDCB::Parity: none, odd, even, mark, space (the values of #FT_PARITY_NONE and the rest). */
#ifndef NOPARITY
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#endif
/** @} */
/** @{ */
/** FTDCB::StopBits: one, one and a half (which the device does not run), two. */
#ifndef ONESTOPBIT
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2
#endif
/** @} */
/** @{ */
/** FTDCB::fDtrControl: DTR low, DTR high, DTR as the handshake line of DTR/DSR flow control. */
#ifndef DTR_CONTROL_DISABLE
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#endif
/** @} */
/** @{ */
/** FTDCB::fRtsControl: RTS low, RTS high, RTS as the handshake line of RTS/CTS flow control, RTS
 * raised while bytes go out (which the device does not do). */
#ifndef RTS_CONTROL_DISABLE
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03
#endif
/** @} */
/** @{ */
/** The functions of FT_W32_EscapeCommFunction(): act as if Xoff (Xon) was received, raise or
 * lower RTS or DTR, reset the device, start or end a break. */
#ifndef SETXOFF
#define SETXOFF 1
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define RESETDEV 7
#define SETBREAK 8
#define CLRBREAK 9
#endif
/** @} */
/** @{ */
/** What FT_W32_PurgeComm() does: end the pending writes, end the pending reads, drop what waits
 * to be sent, drop what was received. */
#ifndef PURGE_TXABORT
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008
#endif
/** @} */
/** @{ */
/** The events of FT_W32_SetCommMask() and FT_W32_WaitCommEvent() (and of FT_SetWaitMask()):
 * a byte received, the event character received, the last byte sent, CTS, DSR or RLSD (DCD)
 * changed, a break received, a line error (framing, overrun, parity), the ring indicator
 * raised, a printer error (never raised), the receive buffer 80 % full, two device-specific
 * events (never raised). */
#ifndef EV_RXCHAR
#define EV_RXCHAR 0x0001
#define EV_RXFLAG 0x0002
#define EV_TXEMPTY 0x0004
#define EV_CTS 0x0008
#define EV_DSR 0x0010
#define EV_RLSD 0x0020
#define EV_BREAK 0x0040
#define EV_ERR 0x0080
#define EV_RING 0x0100
#define EV_PERR 0x0200
#define EV_RX80FULL 0x0400
#define EV_EVENT1 0x0800
#define EV_EVENT2 0x1000
#endif
/** @} */
/** @{ */
/** The errors of FT_W32_ClearCommError(): the receive buffer overflowed, an overrun, a parity
 * error, a framing error, a break received; the rest are the system's and never reported. */
#ifndef CE_RXOVER
#define CE_RXOVER 0x0001
#define CE_OVERRUN 0x0002
#define CE_RXPARITY 0x0004
#define CE_FRAME 0x0008
#define CE_BREAK 0x0010
#define CE_TXFULL 0x0100
#define CE_PTO 0x0200
#define CE_IOE 0x0400
#define CE_DNS 0x0800
#define CE_OOP 0x1000
#define CE_MODE 0x8000
#endif
/** @} */
/** @{ */
/** The modem status of FT_W32_GetCommModemStatus(): CTS, DSR, ring indicator, RLSD (DCD) on. */
#ifndef MS_CTS_ON
#define MS_CTS_ON 0x0010
#define MS_DSR_ON 0x0020
#define MS_RING_ON 0x0040
#define MS_RLSD_ON 0x0080
#endif
/** @} */
/** @{ */
/** The error codes that FT_W32_GetLastError() gives, with the system's numbers: none; no device
 * matches; the device is open already; not the handle of an open device; out of memory; the
 * device refused a request; not served; an argument out of range; the operation was ended
 * (cancelled, purged, or its handle closed); an overlapped operation is not done yet; an
 * overlapped operation is under way; the device left. */
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6
#endif
#ifndef ERROR_NOT_ENOUGH_MEMORY
#define ERROR_NOT_ENOUGH_MEMORY 8
#endif
#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87
#endif
#ifndef ERROR_OPERATION_ABORTED
#define ERROR_OPERATION_ABORTED 995
#endif
#ifndef ERROR_IO_INCOMPLETE
#define ERROR_IO_INCOMPLETE 996
#endif
#ifndef ERROR_IO_PENDING
#define ERROR_IO_PENDING 997
#endif
#ifndef ERROR_DEVICE_NOT_CONNECTED
#define ERROR_DEVICE_NOT_CONNECTED 1167
#endif
/** @} */
#ifndef HasOverlappedIoCompleted
/** True once the overlapped operation of @p lpOverlapped has ended: the library keeps
 * OVERLAPPED::Internal at 0x103 (the system's "pending") while it is under way. */
#define HasOverlappedIoCompleted(lpOverlapped) ((lpOverlapped)->Internal != 0x103)
#endif
#endif /* !_WIN32 || MIREL_BUILDING_LIBRARY */

/** The environment variable that selects the profile, read once at the first call. */
#define MIREL_D2XX_PROFILE_VARIABLE "MIRELUSB_D2XX"
/** Its value for the full profile. */
#define MIREL_D2XX_PROFILE_FULL "full"
/** Its value for the classic profile. Unset, empty or any other value gives the library's default
 * (full on Linux, classic on Windows). */
#define MIREL_D2XX_PROFILE_CLASSIC "classic"

/* ---- Event handle on Linux ------------------------------------------------------------- */
/** What FT_SetEventNotification takes as its Param elsewhere than on Windows (where it is the
 * HANDLE of an event): the address of one of these, which the library signals by taking the
 * mutex, setting iVar to 1 and broadcasting on the condition variable. Source-compatible with the
 * record that D2XX hosts on Linux declare and pass: the same type name, fields and order. */
#if !defined(_WIN32) && !defined(MIREL_BUILDING_LIBRARY)
#include <pthread.h>
typedef struct _EVENT_HANDLE {
  pthread_cond_t eCondVar;   /**< broadcast when an armed event happens */
  pthread_mutex_t eMutexVar; /**< held while iVar is set */
  int iVar;                  /**< set to 1 by the library; the host clears it */
} EVENT_HANDLE;
#endif

/* ---- Handles and status ---------------------------------------------------------------- */
/** A device handle: the device's own, valid for the whole process. */
typedef PVOID FT_HANDLE;
/** The result of a D2XX function: one of the status values below. */
typedef ULONG FT_STATUS;

/** The status values of the D2XX interface, with their published numbers. */
enum {
  FT_OK,                          /**< 0: the call did what was asked */
  FT_INVALID_HANDLE,              /**< 1: not a device handle (also more, see each function) */
  FT_DEVICE_NOT_FOUND,            /**< 2: no ready device matches (full profile) */
  FT_DEVICE_NOT_OPENED,           /**< 3: the device is open already (full profile) */
  FT_IO_ERROR,                    /**< 4: a request refused, or a transfer failed */
  FT_INSUFFICIENT_RESOURCES,      /**< 5: not returned by this library */
  FT_INVALID_PARAMETER,           /**< 6: a null pointer or a value out of range */
  FT_INVALID_BAUD_RATE,           /**< 7: a rate the device does not take */
  FT_DEVICE_NOT_OPENED_FOR_ERASE, /**< 8: not returned by this library */
  FT_DEVICE_NOT_OPENED_FOR_WRITE, /**< 9: not returned by this library */
  FT_FAILED_TO_WRITE_DEVICE,      /**< 10: not every byte was written */
  FT_EEPROM_READ_FAILED,          /**< 11: not returned by this library */
  FT_EEPROM_WRITE_FAILED,         /**< 12: not returned by this library */
  FT_EEPROM_ERASE_FAILED,         /**< 13: not returned by this library */
  FT_EEPROM_NOT_PRESENT,          /**< 14: not returned by this library */
  FT_EEPROM_NOT_PROGRAMMED,       /**< 15: not returned by this library */
  FT_INVALID_ARGS,                /**< 16: a missing argument, record or device handle */
  FT_NOT_SUPPORTED,               /**< 17: a function the profile does not serve */
  FT_OTHER_ERROR,                 /**< 18: out of memory, or device handling is not set up */
  FT_DEVICE_LIST_NOT_READY        /**< 19: not returned by this library */
};

/** True for #FT_OK. */
#define FT_SUCCESS(status) ((status) == FT_OK)

/* ---- Opening and listing --------------------------------------------------------------- */
/** @{ */
/**
 * What FT_OpenEx() opens by; FT_OPEN_MASK is all three. The classic profile opens by serial number
 * only.
 */
#define FT_OPEN_BY_SERIAL_NUMBER 1
#define FT_OPEN_BY_DESCRIPTION 2
#define FT_OPEN_BY_LOCATION 4
#define FT_OPEN_MASK (FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION | FT_OPEN_BY_LOCATION)
/** @} */

/** @{ */
/** The list modes of FT_ListDevices() (full profile); FT_LIST_MASK is all three. */
#define FT_LIST_NUMBER_ONLY 0x80000000
#define FT_LIST_BY_INDEX 0x40000000
#define FT_LIST_ALL 0x20000000
#define FT_LIST_MASK (FT_LIST_NUMBER_ONLY | FT_LIST_BY_INDEX | FT_LIST_ALL)
/** @} */

/** @{ */
/**
 * Bits of FT_DEVICE_LIST_INFO_NODE::Flags: FT_FLAGS_OPENED, the device is open; FT_FLAGS_HISPEED is
 * never set.
 */
#define FT_FLAGS_OPENED 1
#define FT_FLAGS_HISPEED 2
/** @} */

/* ---- Line settings --------------------------------------------------------------------- */
/** @{ */
/** Baud rates as D2XX names them; the classic FT_SetBaudRate() takes 300 to 115200, except 14400,
 *  the full one each of them. */
#define FT_BAUD_300 300
#define FT_BAUD_600 600
#define FT_BAUD_1200 1200
#define FT_BAUD_2400 2400
#define FT_BAUD_4800 4800
#define FT_BAUD_9600 9600
#define FT_BAUD_14400 14400
#define FT_BAUD_19200 19200
#define FT_BAUD_38400 38400
#define FT_BAUD_57600 57600
#define FT_BAUD_115200 115200
#define FT_BAUD_230400 230400
#define FT_BAUD_460800 460800
#define FT_BAUD_921600 921600
/** @} */

/** @{ */
/** Word lengths of FT_SetDataCharacteristics(). */
#define FT_BITS_8 (UCHAR)8
#define FT_BITS_7 (UCHAR)7
/** @} */

/** @{ */
/** Stop bits of FT_SetDataCharacteristics(); classic: the device always runs one. */
#define FT_STOP_BITS_1 (UCHAR)0
#define FT_STOP_BITS_2 (UCHAR)2
/** @} */

/** @{ */
/** Parities of FT_SetDataCharacteristics(). */
#define FT_PARITY_NONE (UCHAR)0
#define FT_PARITY_ODD (UCHAR)1
#define FT_PARITY_EVEN (UCHAR)2
#define FT_PARITY_MARK (UCHAR)3
#define FT_PARITY_SPACE (UCHAR)4
/** @} */

/** @{ */
/** Flow-control codes of FT_SetFlowControl(). */
#define FT_FLOW_NONE 0x0000
#define FT_FLOW_RTS_CTS 0x0100
#define FT_FLOW_DTR_DSR 0x0200
#define FT_FLOW_XON_XOFF 0x0400
/** @} */

/** @{ */
/** What FT_Purge() drops: the receive side, the transmit side. */
#define FT_PURGE_RX 1
#define FT_PURGE_TX 2
/** @} */

/** @{ */
/**
 * Events of FT_SetEventNotification() and FT_GetEventStatus(): bytes received, modem status
 * changed, line status changed.
 */
#define FT_EVENT_RXCHAR 1
#define FT_EVENT_MODEM_STATUS 2
#define FT_EVENT_LINE_STATUS 4
/** @} */

/** An event callback as D2XX declares it; this library calls none. */
typedef void (*PFT_EVENT_HANDLER)(DWORD, DWORD);

/** @{ */
/** Default timeouts in milliseconds, as D2XX names them. */
#define FT_DEFAULT_RX_TIMEOUT 300
#define FT_DEFAULT_TX_TIMEOUT 300
/** @} */

/** @{ */
/** Bit modes of FT_SetBitMode(); the simulated device, a 232R, has #FT_BITMODE_RESET,
 *  #FT_BITMODE_ASYNC_BITBANG, #FT_BITMODE_SYNC_BITBANG and #FT_BITMODE_CBUS_BITBANG. */
#define FT_BITMODE_RESET 0x00
#define FT_BITMODE_ASYNC_BITBANG 0x01
#define FT_BITMODE_MPSSE 0x02
#define FT_BITMODE_SYNC_BITBANG 0x04
#define FT_BITMODE_MCU_HOST 0x08
#define FT_BITMODE_FAST_SERIAL 0x10
#define FT_BITMODE_CBUS_BITBANG 0x20
#define FT_BITMODE_SYNC_FIFO 0x40
/** @} */

/* ---- Device types ---------------------------------------------------------------------- */
/** A device type, as FT_GetDeviceInfo() and the device list report it (full profile). */
typedef ULONG FT_DEVICE;

/** The device types of the D2XX interface. */
enum {
  /** @{ */
  /** A device type as D2XX names it; the full profile reports one from the device's release
   * number. */
  FT_DEVICE_BM,
  FT_DEVICE_AM,
  FT_DEVICE_100AX,
  FT_DEVICE_UNKNOWN,
  FT_DEVICE_2232C,
  FT_DEVICE_232R,
  FT_DEVICE_2232H,
  FT_DEVICE_4232H,
  FT_DEVICE_232H,
  FT_DEVICE_X_SERIES,
  FT_DEVICE_4222H_0,
  FT_DEVICE_4222H_1_2,
  FT_DEVICE_4222H_3,
  FT_DEVICE_4222_PROG,
  FT_DEVICE_900,
  FT_DEVICE_930,
  FT_DEVICE_UMFTPD3A
  /** @} */
};

/* ---- Records --------------------------------------------------------------------------- */
/** One entry of the device list (FT_GetDeviceInfoList()): 100 bytes where handles are 32 bits. */
typedef struct _ft_device_list_info_node {
  ULONG Flags;           /**< #FT_FLAGS_OPENED and the other flag bits */
  ULONG Type;            /**< the device type (full profile; 0 in the classic one) */
  ULONG ID;              /**< vendor id << 16 | product id (full profile; 0 in the classic one) */
  DWORD LocId;           /**< bus and port chain (full profile; 0 in the classic one) */
  char SerialNumber[16]; /**< the serial number, at most 15 characters and a NUL */
  char Description[64];  /**< the product string (full profile; empty in the classic one) */
  FT_HANDLE ftHandle;    /**< the device's handle (full profile: only while it is open) */
} FT_DEVICE_LIST_INFO_NODE;

#if defined(_WIN32) && !defined(_WIN64)
#if defined(__cplusplus)
static_assert(sizeof(FT_DEVICE_LIST_INFO_NODE) == 100, "the device-list node is 100 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(FT_DEVICE_LIST_INFO_NODE) == 100, "the device-list node is 100 bytes");
#endif
#endif

/** The EEPROM contents as FT_EE_Read() and FT_EE_Program() exchange them (fixed-result
 * functions here: the library reads and fills none of it). The four texts are buffers of the
 * caller. */
typedef struct ft_program_data {
  DWORD Signature1; /**< 0x00000000 */
  DWORD Signature2; /**< 0xFFFFFFFF */
  DWORD Version;    /**< which of the extension blocks below are valid, 0 to 5 */
  /** @{ */
  WORD VendorId; /**< An EEPROM field as D2XX defines it. */
  WORD ProductId;
  char* Manufacturer;
  char* ManufacturerId;
  char* Description;
  char* SerialNumber;
  WORD MaxPower; /* milliamperes, up to 500 */
  WORD PnP;
  WORD SelfPowered;
  WORD RemoteWakeup;
  /* Rev4 chips */
  UCHAR Rev4;
  UCHAR IsoIn;
  UCHAR IsoOut;
  UCHAR PullDownEnable;
  UCHAR SerNumEnable;
  UCHAR USBVersionEnable;
  WORD USBVersion; /* BCD */
  /* Rev5 chips (version 1) */
  UCHAR Rev5;
  UCHAR IsoInA;
  UCHAR IsoInB;
  UCHAR IsoOutA;
  UCHAR IsoOutB;
  UCHAR PullDownEnable5;
  UCHAR SerNumEnable5;
  UCHAR USBVersionEnable5;
  WORD USBVersion5;
  UCHAR AIsHighCurrent;
  UCHAR BIsHighCurrent;
  UCHAR IFAIsFifo;
  UCHAR IFAIsFifoTar;
  UCHAR IFAIsFastSer;
  UCHAR AIsVCP;
  UCHAR IFBIsFifo;
  UCHAR IFBIsFifoTar;
  UCHAR IFBIsFastSer;
  UCHAR BIsVCP;
  /* Rev6 chips (version 2) */
  UCHAR UseExtOsc;
  UCHAR HighDriveIOs;
  UCHAR EndPointSize;
  UCHAR PullDownEnableR;
  UCHAR SerNumEnableR;
  UCHAR InvertTXD;
  UCHAR InvertRXD;
  UCHAR InvertRTS;
  UCHAR InvertCTS;
  UCHAR InvertDTR;
  UCHAR InvertDSR;
  UCHAR InvertDCD;
  UCHAR InvertRI;
  UCHAR Cbus0;
  UCHAR Cbus1;
  UCHAR Cbus2;
  UCHAR Cbus3;
  UCHAR Cbus4;
  UCHAR RIsD2XX;
  /* Rev7 chips (version 3) */
  UCHAR PullDownEnable7;
  UCHAR SerNumEnable7;
  UCHAR ALSlowSlew;
  UCHAR ALSchmittInput;
  UCHAR ALDriveCurrent;
  UCHAR AHSlowSlew;
  UCHAR AHSchmittInput;
  UCHAR AHDriveCurrent;
  UCHAR BLSlowSlew;
  UCHAR BLSchmittInput;
  UCHAR BLDriveCurrent;
  UCHAR BHSlowSlew;
  UCHAR BHSchmittInput;
  UCHAR BHDriveCurrent;
  UCHAR IFAIsFifo7;
  UCHAR IFAIsFifoTar7;
  UCHAR IFAIsFastSer7;
  UCHAR AIsVCP7;
  UCHAR IFBIsFifo7;
  UCHAR IFBIsFifoTar7;
  UCHAR IFBIsFastSer7;
  UCHAR BIsVCP7;
  UCHAR PowerSaveEnable;
  /* Rev8 chips (version 4) */
  UCHAR PullDownEnable8;
  UCHAR SerNumEnable8;
  UCHAR ASlowSlew;
  UCHAR ASchmittInput;
  UCHAR ADriveCurrent;
  UCHAR BSlowSlew;
  UCHAR BSchmittInput;
  UCHAR BDriveCurrent;
  UCHAR CSlowSlew;
  UCHAR CSchmittInput;
  UCHAR CDriveCurrent;
  UCHAR DSlowSlew;
  UCHAR DSchmittInput;
  UCHAR DDriveCurrent;
  UCHAR ARIIsTXDEN;
  UCHAR BRIIsTXDEN;
  UCHAR CRIIsTXDEN;
  UCHAR DRIIsTXDEN;
  UCHAR AIsVCP8;
  UCHAR BIsVCP8;
  UCHAR CIsVCP8;
  UCHAR DIsVCP8;
  /* Rev9 chips (version 5) */
  UCHAR PullDownEnableH;
  UCHAR SerNumEnableH;
  UCHAR ACSlowSlewH;
  UCHAR ACSchmittInputH;
  UCHAR ACDriveCurrentH;
  UCHAR ADSlowSlewH;
  UCHAR ADSchmittInputH;
  UCHAR ADDriveCurrentH;
  UCHAR Cbus0H;
  UCHAR Cbus1H;
  UCHAR Cbus2H;
  UCHAR Cbus3H;
  UCHAR Cbus4H;
  UCHAR Cbus5H;
  UCHAR Cbus6H;
  UCHAR Cbus7H;
  UCHAR Cbus8H;
  UCHAR Cbus9H;
  UCHAR IsFifoH;
  UCHAR IsFifoTarH;
  UCHAR IsFastSerH;
  UCHAR IsFT1248H;
  UCHAR FT1248CpolH;
  UCHAR FT1248LsbH;
  UCHAR FT1248FlowControlH;
  UCHAR IsVCPH;
  UCHAR PowerSaveEnableH;
  /** @} */
} FT_PROGRAM_DATA, *PFT_PROGRAM_DATA;
/** @typedef PFT_PROGRAM_DATA
 * A pointer to an #FT_PROGRAM_DATA. */

/** The communication status of FT_W32_ClearCommError(), shaped like its system counterpart. */
typedef struct _FTCOMSTAT {
  /** @{ */
  DWORD fCtsHold : 1; /**< A hold flag as its system counterpart has it: always 0 here. */
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  /** @} */
  DWORD cbInQue;  /**< the bytes in the receive buffer */
  DWORD cbOutQue; /**< the bytes of the overlapped writes that have not ended */
} FTCOMSTAT, *LPFTCOMSTAT;
/** @typedef LPFTCOMSTAT
 * A pointer to an #FTCOMSTAT. */

/** The line state of FT_W32_GetCommState() and FT_W32_SetCommState(), shaped like its system
 * counterpart. The device runs one flow control at a time, in both directions: RTS/CTS
 * (fOutxCtsFlow or #RTS_CONTROL_HANDSHAKE), DTR/DSR (fOutxDsrFlow or #DTR_CONTROL_HANDSHAKE),
 * XON/XOFF (fOutX or fInX); FT_W32_GetCommState() gives one with both its flags and its
 * handshake line. FT_W32_SetCommState() refuses the whole state for a rate, word length, parity
 * or stop bits the D2XX calls do not take, one and a half stop bits, #RTS_CONTROL_TOGGLE, more
 * than one flow control, XON/XOFF with the same Xon and Xoff characters, fDsrSensitivity and
 * fNull (the library does not drop bytes). */
typedef struct _FTDCB {
  DWORD DCBlength;          /**< sizeof(FTDCB); not looked at */
  DWORD BaudRate;           /**< the rate, as FT_SetBaudRate() takes it */
  DWORD fBinary : 1;        /**< not looked at; read back as 1 */
  DWORD fParity : 1;        /**< not looked at; read back as 1 with a parity, else 0 */
  DWORD fOutxCtsFlow : 1;   /**< RTS/CTS flow control */
  DWORD fOutxDsrFlow : 1;   /**< DTR/DSR flow control */
  DWORD fDtrControl : 2;    /**< DTR: #DTR_CONTROL_DISABLE, #DTR_CONTROL_ENABLE, #DTR_CONTROL_HANDSHAKE */
  DWORD fDsrSensitivity : 1; /**< refused: must be 0 */
  DWORD fTXContinueOnXoff : 1; /**< kept as set, not used */
  DWORD fOutX : 1;          /**< XON/XOFF flow control */
  DWORD fInX : 1;           /**< XON/XOFF flow control */
  DWORD fErrorChar : 1;     /**< the error character in place of a byte with a parity error */
  DWORD fNull : 1;          /**< refused: must be 0 */
  DWORD fRtsControl : 2;    /**< RTS: #RTS_CONTROL_DISABLE, #RTS_CONTROL_ENABLE, #RTS_CONTROL_HANDSHAKE */
  DWORD fAbortOnError : 1;  /**< a line error fails reads and writes until FT_W32_ClearCommError() */
  DWORD fDummy2 : 17;       /**< not used */
  WORD wReserved;           /**< not used */
  WORD XonLim;              /**< kept as set, not used (the device keeps its own limits) */
  WORD XoffLim;             /**< kept as set, not used */
  BYTE ByteSize;            /**< #FT_BITS_8 or #FT_BITS_7 */
  BYTE Parity;              /**< #NOPARITY to #SPACEPARITY (the values of #FT_PARITY_NONE to #FT_PARITY_SPACE) */
  BYTE StopBits;            /**< #ONESTOPBIT or #TWOSTOPBITS (#FT_STOP_BITS_1, #FT_STOP_BITS_2) */
  char XonChar;             /**< the Xon character of XON/XOFF */
  char XoffChar;            /**< the Xoff character of XON/XOFF */
  char ErrorChar;           /**< the error character (fErrorChar) */
  char EofChar;             /**< kept as set, not used */
  char EvtChar;             /**< the event character of #EV_RXFLAG */
  WORD wReserved1;          /**< not used */
} FTDCB, *LPFTDCB;
/** @typedef LPFTDCB
 * A pointer to an #FTDCB. */

/** The timeouts of FT_W32_GetCommTimeouts() and FT_W32_SetCommTimeouts(), shaped like their
 * system counterpart, with its meanings: a read returns when its count is there; when
 * ReadTotalTimeoutMultiplier x count + ReadTotalTimeoutConstant ms have passed since it began
 * (both 0: no such limit); or when ReadIntervalTimeout ms passed between two bytes once the first
 * came (0: no such limit). ReadIntervalTimeout #MAXDWORD with both totals 0: a read returns at
 * once with what is there. ReadIntervalTimeout and ReadTotalTimeoutMultiplier #MAXDWORD with a
 * constant between 0 and #MAXDWORD: a read returns at once with what is there, or with the first
 * bytes that come, or after the constant with none. A write returns when its bytes went out, or
 * when WriteTotalTimeoutMultiplier x count + WriteTotalTimeoutConstant ms have passed since it
 * began (both 0: no such limit), with the bytes that went out. A sum beyond a DWORD of
 * milliseconds is no limit. */
typedef struct _FTTIMEOUTS {
  DWORD ReadIntervalTimeout;         /**< ms between two bytes of a read */
  DWORD ReadTotalTimeoutMultiplier;  /**< ms per byte of a read */
  DWORD ReadTotalTimeoutConstant;    /**< ms of a read, beside the multiplier's */
  DWORD WriteTotalTimeoutMultiplier; /**< ms per byte of a write */
  DWORD WriteTotalTimeoutConstant;   /**< ms of a write, beside the multiplier's */
} FTTIMEOUTS, *LPFTTIMEOUTS;
/** @typedef LPFTTIMEOUTS
 * A pointer to an #FTTIMEOUTS. */

/* ---- Functions ------------------------------------------------------------------------- */
#ifdef __cplusplus
extern "C" {
#endif

/* Library and device list */
/**
 * Reports the D2XX version word of the library.
 *
 * Both profiles: stores 0x00010603 (1.6.3 in the D2XX encoding: major, minor and build in the three
 * low bytes). This word does not change with the package's own version (#MIRELUSB_VERSION in
 * mirelusb.h).
 * @param lpdwVersion receives the version word.
 * @retval FT_OK stored.
 * @retval FT_INVALID_PARAMETER @p lpdwVersion is null.
 */
FT_STATUS WINAPI FT_GetLibraryVersion(LPDWORD lpdwVersion);
/**
 * Counts the devices that are ready for the host.
 *
 * Both profiles: the first call (or the first registration in mirelusb.h) sets up device handling:
 * the device lists, the detection thread that follows plug and unplug, the first enumeration. While
 * fewer than two pairs are registered, each call registers the default pairs 0x0403/0x8C70 and
 * 0x25E9/0x03E8 (see mirelusb.h). Devices found first cycle their port, so the classic first call
 * usually counts 0; the full profile's first call waits (at most 2 s) until they are back and
 * counts them. Each later call sets up again whatever part of the set-up failed, and keeps what
 * exists.
 * @param lpdwNumDevs receives the number of ready devices, also when set-up failed.
 * @retval FT_OK counted.
 * @retval FT_INVALID_PARAMETER @p lpdwNumDevs is null (nothing is set up), or the detection thread
 *         cannot start.
 * @retval FT_OTHER_ERROR the present devices cannot be listed, the subscription to device events
 *         failed, or the detection thread has ended since the last call.
 */
FT_STATUS WINAPI FT_CreateDeviceInfoList(LPDWORD lpdwNumDevs);
/**
 * Fills one node per ready device, in list order.
 *
 * Both profiles: @p *lpdwNumDevs says how many nodes to fill, at most the number of ready devices;
 * each wanted node is cleared, then filled. A device listed for the first time gets its serial
 * settings (19200 baud, 8 data bits, even parity, one stop bit). The serial number is cut to 15
 * characters and a NUL.
 *
 * Classic: @c Flags is 1, @c Type, @c ID and @c LocId are 0, @c Description is empty, @c ftHandle
 * is the device's handle.
 *
 * Full: @c Flags has #FT_FLAGS_OPENED only while the host holds the device open; @c ID is the
 * vendor id shifted 16 left, or'ed with the product id; @c LocId is the bus number times 0x100 plus
 * the port chain, one hex digit per port (on Windows the number of the device's hub times 0x100
 * plus its port on that hub; 0 where the platform gives no location, the device's id on the
 * simulated bus); @c Description is the product string; @c Type comes from the device's
 * release number (#FT_DEVICE_BM, #FT_DEVICE_232R, ... or #FT_DEVICE_UNKNOWN); @c ftHandle is the
 * device's handle while it is open, else null.
 * @param pDest the host's nodes, at least @p *lpdwNumDevs of them.
 * @param lpdwNumDevs the number of nodes wanted; left as it is.
 * @retval FT_OK filled.
 * @retval FT_INVALID_PARAMETER @p pDest or @p lpdwNumDevs is null, or @p *lpdwNumDevs is above the
 *         number of ready devices (the first node is cleared all the same).
 */
FT_STATUS WINAPI FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* pDest, LPDWORD lpdwNumDevs);
/**
 * Reports one node of the device list, field by field.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: the fields of node @p dwIndex as FT_GetDeviceInfoList() fills them in this profile; a null
 * pointer is skipped. The serial number takes 16 bytes, the description 64.
 * @param dwIndex index into the device list.
 * @param lpdwFlags, lpdwType, lpdwID, lpdwLocId receive the node's fields (may be null).
 * @param lpSerialNumber, lpDescription receive its texts (may be null).
 * @param pftHandle receives its handle (may be null).
 * @retval FT_OK reported (full).
 * @retval FT_DEVICE_NOT_FOUND @p dwIndex is past the list (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetDeviceInfoDetail(DWORD dwIndex, LPDWORD lpdwFlags, LPDWORD lpdwType,
                                        LPDWORD lpdwID, LPDWORD lpdwLocId, LPVOID lpSerialNumber,
                                        LPVOID lpDescription, FT_HANDLE* pftHandle);
/**
 * Lists the ready devices the older way: their number, or the serial number, description or
 * location of one or all of them.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: lists as FT_CreateDeviceInfoList() does (and sets up device handling the same way), then by
 * @p Flags: #FT_LIST_NUMBER_ONLY stores the count in @p pArg1; #FT_LIST_BY_INDEX takes the index in
 * @p pArg1 itself and writes into the buffer @p pArg2; #FT_LIST_ALL takes an array of buffers in
 * @p pArg1 (it may end early with a null pointer) and stores the count in @p pArg2. Or'ed with
 * #FT_OPEN_BY_SERIAL_NUMBER (or nothing) it lists serial numbers (16-byte buffers),
 * #FT_OPEN_BY_DESCRIPTION descriptions (64-byte buffers), #FT_OPEN_BY_LOCATION locations (DWORDs:
 * @p pArg1 is then an array of DWORDs for #FT_LIST_ALL).
 * @param pArg1, pArg2 as @p Flags says.
 * @param Flags a list mode or'ed with what to list.
 * @retval FT_OK listed (full).
 * @retval FT_INVALID_PARAMETER an unknown mode or open flag, or a null pointer that the mode needs
 *         (full).
 * @retval FT_DEVICE_NOT_FOUND #FT_LIST_BY_INDEX with an index past the list (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags);
/**
 * Looks for present devices again.
 *
 * Classic: fixed result.
 *
 * Full: lists the present devices again, as set-up does, so that a device whose arrival was missed
 * is found; devices already known keep their state. Sets up device handling when needed; as the
 * process's first call it waits for the devices found then, as the first FT_CreateDeviceInfoList()
 * does.
 * @retval FT_OK rescanned (full), or a set-up failure's status as FT_CreateDeviceInfoList() gives
 *         it.
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_Rescan(void);
/**
 * Reloads the driver for a vendor and product id.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_Reload(WORD wVid, WORD wPid);

/* Open and close */
/**
 * Opens a device by its index in the device list.
 *
 * Classic: fixed result; opens nothing and leaves @p *pHandle as it was.
 *
 * Full: opens device @p deviceNumber in the order of FT_GetDeviceInfoList(), as FT_OpenEx() does.
 * As the process's first call it sets up device handling and waits for the devices found then, as
 * the first FT_CreateDeviceInfoList() does, so that a host that opens before it lists finds them.
 * @param deviceNumber index into the device list.
 * @param pHandle receives the device's handle (null on failure, full).
 * @retval FT_OK opened (full).
 * @retval FT_INVALID_PARAMETER @p pHandle is null (full).
 * @retval FT_DEVICE_NOT_FOUND no device at that index (full).
 * @retval FT_DEVICE_NOT_OPENED the device is open already (full).
 * @retval FT_IO_ERROR the device failed to open (full).
 * @retval FT_OTHER_ERROR a set-up failure, as FT_CreateDeviceInfoList() reports it (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle);
/**
 * Opens a ready device by serial number, description or location.
 *
 * The handle is the device's own: it stays valid for the whole process, also after the device was
 * unplugged, and opening the device again gives the same handle.
 *
 * Classic: by serial number only (the whole text, case counts). A device that is open already is
 * returned as it is. Only listing sets up device handling: before the first
 * FT_CreateDeviceInfoList() no device is found.
 *
 * Full: by serial number, by description (the product string, exact) or by location (@p pArg1
 * carries the location itself, as @c LocId reports it). As the process's first call it sets up
 * device handling and waits for the devices found then, as the first FT_CreateDeviceInfoList()
 * does, so that a host that opens before it lists finds them. Of several threads opening one device at
 * once, exactly one wins. A device is open once: a second open gives #FT_DEVICE_NOT_OPENED. A
 * device opened without having been listed gets its serial settings at once (19200 baud, 8E1). From
 * open to close a background reader takes the device's bytes into the receive buffer (64 KiB; see
 * FT_SetUSBParameters()).
 * @param pArg1 the serial number or description (zero-terminated), or the location.
 * @param Flags #FT_OPEN_BY_SERIAL_NUMBER, #FT_OPEN_BY_DESCRIPTION or #FT_OPEN_BY_LOCATION.
 * @param pHandle receives the handle; null when the open failed for a reason other than a bad
 *        argument.
 * @retval FT_OK opened.
 * @retval FT_INVALID_PARAMETER @p pArg1 (except a location) or @p pHandle is null, or @p Flags is
 *         none of the three.
 * @retval FT_IO_ERROR classic: by description or location, no ready device with that serial number,
 *         or the device failed to open; full: the device failed to open.
 * @retval FT_DEVICE_NOT_FOUND no ready device matches (full).
 * @retval FT_DEVICE_NOT_OPENED the device is open already (full).
 * @retval FT_OTHER_ERROR a set-up failure, as FT_CreateDeviceInfoList() reports it (full).
 */
FT_STATUS WINAPI FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle);
/**
 * Closes an open device; it stays listed and can be opened again under the same handle.
 *
 * Classic: closes the device whatever its state.
 *
 * Full: closes an open device only, after its background reader has ended and its event
 * notification is disarmed, so that the host's event is not signalled once FT_Close() has returned.
 * An open that the device's leaving ended (an unplug, FT_CyclePort()) is closed too, once: the
 * host closes the handle after a port cycle, as FTDI's D2XX guide shows, and after an unplug before
 * it opens the device again.
 * @param ftHandle the device's handle.
 * @retval FT_OK closed.
 * @retval FT_INVALID_HANDLE not a device handle; full: also a device that is not open, and not
 *         left while open since its last close.
 * @retval FT_INVALID_ARGS a handle without its device record (classic).
 */
FT_STATUS WINAPI FT_Close(FT_HANDLE ftHandle);
/**
 * Reports the type, ID, serial number and description of an open device.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: as FT_GetDeviceInfoList() reports them in this profile; a null pointer is skipped.
 * @param ftHandle the device's handle.
 * @param lpftDevice receives the device type (may be null).
 * @param lpdwID receives the vendor id shifted 16 left, or'ed with the product id (may be null).
 * @param SerialNumber receives the serial number, 16 bytes (may be null).
 * @param Description receives the description, 64 bytes (may be null).
 * @param Dummy not used.
 * @retval FT_OK reported (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, LPDWORD lpdwID,
                                  PCHAR SerialNumber, PCHAR Description, LPVOID Dummy);
/**
 * Reports the driver's version.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: the library is the driver: stores its D2XX version word (see FT_GetLibraryVersion()).
 * @param ftHandle the handle of an open device.
 * @param lpdwVersion receives the version word.
 * @retval FT_OK stored (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p lpdwVersion is null (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetDriverVersion(FT_HANDLE ftHandle, LPDWORD lpdwVersion);
/**
 * Reports the COM port of a device.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: the device has no COM port: stores -1.
 * @param ftHandle the handle of an open device.
 * @param lpdwComPortNumber receives -1.
 * @retval FT_OK stored (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p lpdwComPortNumber is null (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetComPortNumber(FT_HANDLE ftHandle, LPLONG lpdwComPortNumber);

/* Data transfer */
/**
 * Reads bytes from an open device.
 *
 * Classic: reads the device's IN pipe during the call, until the buffer is full or no new byte
 * came within the read timeout (FT_SetTimeouts()), an inter-byte timeout; the two status bytes at
 * the front of every packet are dropped. Each pipe read waits no longer than the read timeout has
 * left, so that a device that sends nothing while it has nothing (not even its status bytes) ends
 * the read on its read timeout with FT_OK; with a read timeout of 0 the one pipe read waits as
 * long as the driver's request timeout lets it.
 *
 * Full: takes the bytes from the receive buffer that the background reader fills, and returns
 * when @p dwBytesToRead bytes are there, or when the read timeout has passed since the call began
 * (with the bytes that came, FT_OK), or when the device leaves, the handle is closed on another
 * thread or the receive side is purged (FT_Purge()), with the bytes that came. A read timeout of
 * 0, the default until FT_SetTimeouts(), is none: the read waits for its count.
 *
 * Both: the write gap of the next FT_Write() counts from the end of this call.
 * @param ftHandle the device's handle.
 * @param lpBuffer receives the bytes.
 * @param dwBytesToRead the most to read, not 0.
 * @param lpBytesReturned receives the number read.
 * @retval FT_OK read (possibly 0 bytes; bytes read before a pipe failure, an unplug or a close are
 *         delivered with FT_OK).
 * @retval FT_INVALID_HANDLE not a device handle, a null pointer, or @p dwBytesToRead 0; full: also
 *         a device that is not open, or a handle closed on another thread before any byte came.
 * @retval FT_INVALID_ARGS the device is not open or has no reader (classic).
 * @retval FT_INVALID_PARAMETER the device was never listed, so has no serial settings (classic).
 * @retval FT_IO_ERROR the pipe read failed before any byte came (classic: also the driver's request
 *         timeout, with a read timeout of 0); full: the device left before any byte came.
 */
FT_STATUS WINAPI FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead,
                         LPDWORD lpBytesReturned);
/**
 * Writes bytes to an open device.
 *
 * Classic: first waits until the write gap (the time of two characters, 22000 / baud rate
 * milliseconds) has passed since the end of the last FT_Read(), then writes the bytes in one
 * transfer of the device's OUT pipe, which waits at most the driver's request timeout (the larger
 * of the two timeouts of FT_SetTimeouts()).
 *
 * Full: writes any count, in transfers of the OUT pipe's transfer size, each after the write gap,
 * and returns when every byte went out or when the write timeout (FT_SetTimeouts(); 0, the
 * default, is none) has passed since the call began: FT_OK and the count that went out. The
 * driver's request timeout does not shorten it.
 * @param ftHandle the device's handle.
 * @param lpBuffer the bytes.
 * @param dwBytesToWrite their number, not 0; classic: at most the transfer size of the OUT pipe as
 *        the driver reports it (4096 bytes for the Mirel device, never more than 64 KiB).
 * @param lpBytesWritten receives the number written.
 * @retval FT_OK every byte written; full: also a write that its write timeout ended.
 * @retval FT_INVALID_HANDLE not a device handle; full: also a device that is not open.
 * @retval FT_INVALID_ARGS a null pointer, 0 bytes, a device that was never listed, no writer;
 *         classic: also a device that is not open.
 * @retval FT_FAILED_TO_WRITE_DEVICE not every byte was sent (full: an unplug or a failed transfer
 *         stopped it; @p lpBytesWritten has the count that went out); classic: also more than the
 *         transfer size (refused at once, before the write gap, with nothing sent).
 */
FT_STATUS WINAPI FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                          LPDWORD lpBytesWritten);
/**
 * Sends a raw I/O control request.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_IoCtl(FT_HANDLE ftHandle, DWORD dwIoControlCode, LPVOID lpInBuf,
                          DWORD nInBufSize, LPVOID lpOutBuf, DWORD nOutBufSize,
                          LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);
/**
 * Reports how many received bytes wait for FT_Read().
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: the bytes in the receive buffer.
 * @param ftHandle the handle of an open device.
 * @param dwRxBytes receives the number.
 * @retval FT_OK stored (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p dwRxBytes is null (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes);
/**
 * Reports how many received bytes wait for FT_Read(); the same as FT_GetQueueStatus().
 *
 * Classic: fixed result, reads none of its arguments.
 * @param ftHandle the handle of an open device.
 * @param dwRxBytes receives the number.
 * @retval FT_OK stored (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p dwRxBytes is null (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetQueueStatusEx(FT_HANDLE ftHandle, DWORD* dwRxBytes);
/**
 * Reports the receive queue, the transmit queue and the events raised.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: the bytes in the receive buffer; 0 bytes to send (a write returns once its bytes went out);
 * the #FT_EVENT_RXCHAR, #FT_EVENT_MODEM_STATUS and #FT_EVENT_LINE_STATUS events raised since the
 * last look, which are then cleared.
 * @param ftHandle the handle of an open device.
 * @param dwRxBytes receives the bytes waiting.
 * @param dwTxBytes receives 0.
 * @param dwEventDWord receives the events.
 * @retval FT_OK stored (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER a null pointer (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes, DWORD* dwTxBytes,
                              DWORD* dwEventDWord);
/**
 * Drops what is waiting on the receive side, the transmit side or both.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: #FT_PURGE_RX sends vendor request 0 with value 1 and empties the receive buffer (bytes of a
 * transfer under way may still arrive after it: pause the reader first with FT_StopInTask() to
 * avoid that); #FT_PURGE_TX sends request 0 with value 2.
 * @param ftHandle the handle of an open device.
 * @param Mask #FT_PURGE_RX, #FT_PURGE_TX or both.
 * @retval FT_OK purged (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER another bit in @p Mask (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_Purge(FT_HANDLE ftHandle, ULONG Mask);
/**
 * Pauses the taking of received bytes.
 *
 * Classic: fixed result.
 *
 * Full: the background reader stops once its transfer under way is in; bytes then stay in the
 * device.
 * @param ftHandle the handle of an open device.
 * @retval FT_OK paused (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_StopInTask(FT_HANDLE ftHandle);
/**
 * Resumes the taking of received bytes after FT_StopInTask().
 *
 * Classic: fixed result.
 *
 * Full: the background reader resumes.
 * @param ftHandle the handle of an open device.
 * @retval FT_OK resumed (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_RestartInTask(FT_HANDLE ftHandle);
/**
 * Sets the transfer sizes.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: the IN size becomes the receive buffer's size, rounded up to a multiple of 64 bytes, from
 * the background reader's next transfer on; the OUT size is accepted and not used.
 * @param ftHandle the handle of an open device.
 * @param ulInTransferSize 64 to 65536 bytes.
 * @param ulOutTransferSize not used.
 * @retval FT_OK set (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p ulInTransferSize out of range (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetUSBParameters(FT_HANDLE ftHandle, ULONG ulInTransferSize,
                                     ULONG ulOutTransferSize);
/**
 * Sets the deadman timeout.
 *
 * Classic: fixed result. Full: accepted with no effect (the library keeps no deadman timer).
 * @param ftHandle the handle of an open device.
 * @param ulDeadmanTimeout not used.
 * @retval FT_OK accepted (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetDeadmanTimeout(FT_HANDLE ftHandle, ULONG ulDeadmanTimeout);
/**
 * Sets how often a pipe is reset on errors.
 *
 * Classic: fixed result. Full: accepted with no effect (the library does not reset pipes by
 * itself).
 * @param ftHandle the handle of an open device.
 * @param dwCount not used.
 * @retval FT_OK accepted (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetResetPipeRetryCount(FT_HANDLE ftHandle, DWORD dwCount);

/* Line settings and modem lines */
/**
 * Sets the baud rate: stores it in the device's serial settings and sends vendor request 3 with its
 * divisor of the device's 3 MHz clock (FTDI's AN232B-05: the whole part in bits 0 to 13, a fraction
 * of none, 1/2, 1/4 or 1/8 coded 0 to 3 in bits 14 and 15; 0 and 1 for 3 and 2 Mbaud), index 0.
 *
 * Classic: 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 and 115200 baud. Another rate is
 * stored as 0 and sends nothing.
 *
 * Full: any rate from 183 to 3000000 baud that the nearest divisor runs within 3 % (the ten
 * classic rates with the same divisors; 14400, 230400, 460800, 921600, 31250, 250000, 1000000 and
 * 3000000 among the others; not the gaps around 1.75 and 2.5 Mbaud). Another rate changes nothing
 * and sends nothing.
 * @param ftHandle the handle of an open device.
 * @param BaudRate the rate.
 * @retval FT_OK set.
 * @retval FT_INVALID_HANDLE not the handle of an open device.
 * @retval FT_INVALID_BAUD_RATE another rate, or a device that was never listed (classic).
 * @retval FT_INVALID_ARGS the device has no device handle (it was unplugged).
 * @retval FT_IO_ERROR the device refused the request (the new rate stays stored).
 */
FT_STATUS WINAPI FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate);
/**
 * Sets the baud rate through a divisor of the host's own.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: sends vendor request 3 with @p Divisor as it is.
 * @param ftHandle the handle of an open device.
 * @param Divisor the divisor.
 * @retval FT_OK sent (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetDivisor(FT_HANDLE ftHandle, USHORT Divisor);
/**
 * Sets the word length, stop bits and parity: stores them and sends vendor request 4 with the
 * stored settings (data bits in bits 0 to 7, parity from bit 8, the stop-bit code from bit 11).
 *
 * Classic: @p StopBits is not looked at; the device is always set to one stop bit (code 0). Full:
 * #FT_STOP_BITS_1 sends code 0, #FT_STOP_BITS_2 code 2; another value is refused.
 * @param ftHandle the handle of an open device.
 * @param WordLength #FT_BITS_7 or #FT_BITS_8.
 * @param StopBits #FT_STOP_BITS_1, or #FT_STOP_BITS_2 (full).
 * @param Parity #FT_PARITY_NONE, #FT_PARITY_ODD, #FT_PARITY_EVEN, #FT_PARITY_MARK or
 *        #FT_PARITY_SPACE.
 * @retval FT_OK set.
 * @retval FT_INVALID_HANDLE not the handle of an open device; classic: also another word length or
 *         parity.
 * @retval FT_INVALID_PARAMETER another word length, parity or stop bits (full).
 * @retval FT_INVALID_ARGS the device has no device handle.
 * @retval FT_IO_ERROR the device refused the request (the new values stay stored).
 */
FT_STATUS WINAPI FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR WordLength, UCHAR StopBits,
                                           UCHAR Parity);
/**
 * Sets the flow control: stores it and sends vendor request 2 with the code as its index and, for
 * XON/XOFF, the Xon character in the low byte and the Xoff character in the high byte of its value
 * (0 for the other codes).
 * @param ftHandle the handle of an open device.
 * @param FlowControl #FT_FLOW_NONE, #FT_FLOW_RTS_CTS, #FT_FLOW_DTR_DSR or #FT_FLOW_XON_XOFF.
 * @param XonChar, XoffChar the characters of #FT_FLOW_XON_XOFF.
 * @retval FT_OK set.
 * @retval FT_INVALID_HANDLE not the handle of an open device; classic: also another code.
 * @retval FT_INVALID_PARAMETER another code (full).
 * @retval FT_INVALID_ARGS the device has no device handle.
 * @retval FT_IO_ERROR the device refused the request.
 */
FT_STATUS WINAPI FT_SetFlowControl(FT_HANDLE ftHandle, USHORT FlowControl, UCHAR XonChar,
                                   UCHAR XoffChar);
/**
 * Sets the read and write timeouts, then sends the latency timer (vendor request 9).
 *
 * The driver's request timeout becomes the larger of the two. Classic: the read timeout is the
 * inter-byte timeout of FT_Read(), and the latency timer sent is 16 ms. Full: each timeout counts
 * from the start of its FT_Read() or FT_Write() (0: none), and the latency timer sent is the value
 * last set with FT_SetLatencyTimer() (16 until then).
 * @param ftHandle the handle of an open device.
 * @param ReadTimeout milliseconds.
 * @param WriteTimeout milliseconds.
 * @retval FT_OK set.
 * @retval FT_INVALID_HANDLE not the handle of an open device.
 * @retval FT_INVALID_ARGS the device has no device handle.
 * @retval FT_IO_ERROR the driver or the device refused a request.
 */
FT_STATUS WINAPI FT_SetTimeouts(FT_HANDLE ftHandle, ULONG ReadTimeout, ULONG WriteTimeout);
/**
 * Sets the event and error characters.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: vendor request 6 with the event character in the low byte and its enable flag in bit 8,
 * then request 7 alike for the error character.
 * @param ftHandle the handle of an open device.
 * @param EventChar, EventCharEnabled the event character and whether it is on.
 * @param ErrorChar, ErrorCharEnabled the error character and whether it is on.
 * @retval FT_OK set (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused a request (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetChars(FT_HANDLE ftHandle, UCHAR EventChar, UCHAR EventCharEnabled,
                             UCHAR ErrorChar, UCHAR ErrorCharEnabled);
/**
 * Raises the DTR line.
 *
 * Classic: fixed result #FT_INVALID_HANDLE, whatever the handle; reads nothing.
 *
 * Full: vendor request 1 with the line's mask bit in the high byte and its state in the low byte.
 * @param ftHandle the handle of an open device.
 * @retval FT_OK sent (full).
 * @retval FT_INVALID_HANDLE classic, or not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 */
FT_STATUS WINAPI FT_SetDtr(FT_HANDLE ftHandle);
/**
 * Lowers the DTR line.
 *
 * Classic: fixed result #FT_INVALID_HANDLE, whatever the handle; reads nothing.
 *
 * Full: vendor request 1 with the line's mask bit in the high byte and its state in the low byte.
 * @param ftHandle the handle of an open device.
 * @retval FT_OK sent (full).
 * @retval FT_INVALID_HANDLE classic, or not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 */
FT_STATUS WINAPI FT_ClrDtr(FT_HANDLE ftHandle);
/**
 * Raises the RTS line.
 *
 * Classic: fixed result #FT_INVALID_HANDLE, whatever the handle; reads nothing.
 *
 * Full: vendor request 1 with the line's mask bit in the high byte and its state in the low byte.
 * @param ftHandle the handle of an open device.
 * @retval FT_OK sent (full).
 * @retval FT_INVALID_HANDLE classic, or not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 */
FT_STATUS WINAPI FT_SetRts(FT_HANDLE ftHandle);
/**
 * Lowers the RTS line.
 *
 * Classic: fixed result #FT_INVALID_HANDLE, whatever the handle; reads nothing.
 *
 * Full: vendor request 1 with the line's mask bit in the high byte and its state in the low byte.
 * @param ftHandle the handle of an open device.
 * @retval FT_OK sent (full).
 * @retval FT_INVALID_HANDLE classic, or not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 */
FT_STATUS WINAPI FT_ClrRts(FT_HANDLE ftHandle);
/**
 * Starts a break on the line.
 *
 * Classic: fixed result.
 *
 * Full: vendor request 4 with the stored line settings and the break bit (bit 14) set.
 * @param ftHandle the handle of an open device.
 * @retval FT_OK sent (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetBreakOn(FT_HANDLE ftHandle);
/**
 * Ends a break on the line.
 *
 * Classic: fixed result.
 *
 * Full: vendor request 4 with the stored line settings and the break bit (bit 14) clear.
 * @param ftHandle the handle of an open device.
 * @retval FT_OK sent (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetBreakOff(FT_HANDLE ftHandle);
/**
 * Reports the modem and line status.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: the modem status in the low byte and the line status in the next, from the two status bytes
 * of the newest packet the device sent (0 before the first transfer).
 * @param ftHandle the handle of an open device.
 * @param pModemStatus receives the status.
 * @retval FT_OK stored (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p pModemStatus is null (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetModemStatus(FT_HANDLE ftHandle, ULONG* pModemStatus);
/**
 * Sets the latency timer.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: vendor request 9 with the value, which is kept (for FT_GetLatencyTimer() and
 * FT_SetTimeouts()) once the device took it.
 * @param ftHandle the handle of an open device.
 * @param ucLatency 2 to 255 milliseconds.
 * @retval FT_OK set (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p ucLatency below 2 (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucLatency);
/**
 * Reports the latency timer.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: the value last set with FT_SetLatencyTimer(), 16 until then.
 * @param ftHandle the handle of an open device.
 * @param pucLatency receives the value.
 * @retval FT_OK stored (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p pucLatency is null (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetLatencyTimer(FT_HANDLE ftHandle, PUCHAR pucLatency);
/**
 * Sets a bit mode of the device's pins.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: sends vendor request 11 with @p ucMask in the low byte and @p ucEnable in the high
 * byte of its value. The device decides which modes it has (the simulated one those of a 232R,
 * see #FT_BITMODE_RESET); it refuses another. #FT_BITMODE_RESET gives the pins back to the UART,
 * as every port cycle and unplug does.
 * @param ftHandle the handle of an open device.
 * @param ucMask which pins are outputs (a bit set: an output); in the CBUS mode the high nibble
 *        makes CBUS pins outputs and the low nibble gives their levels.
 * @param ucEnable the mode, one of the FT_BITMODE_ values.
 * @retval FT_OK set (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused the request, a mode it does not have among them (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable);
/**
 * Reads the device's pins as they are at this moment.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: sends vendor request 12 and stores the one byte the device answers: on the simulated
 * device the data bus pins D0 to D7 (TXD, RXD, RTS#, CTS#, DTR#, DSR#, DCD#, RI#), each at the
 * level it is driven to (by the UART in the reset mode, by the bytes written on the outputs of a
 * bit-bang mode) or else given from outside; in the CBUS mode the four CBUS pins in the low
 * nibble (mirelsim.h says more).
 * @param ftHandle the handle of an open device.
 * @param pucMode receives the pins.
 * @retval FT_OK read (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p pucMode is null (full).
 * @retval FT_IO_ERROR the device refused the request or answered no byte; @p pucMode is left as
 *         it was (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetBitMode(FT_HANDLE ftHandle, PUCHAR pucMode);

/* Events */
/**
 * Arms the host's event for received bytes and status changes.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: the background reader signals @p Param when a masked event happens: #FT_EVENT_RXCHAR when
 * bytes arrive, #FT_EVENT_MODEM_STATUS when CTS, DSR, RI or DCD changes, #FT_EVENT_LINE_STATUS when
 * an overrun, parity, framing or break bit becomes set. On Windows @p Param is the HANDLE of an
 * event (SetEvent); elsewhere the address of an #EVENT_HANDLE, signalled by setting its @c iVar to
 * 1 and broadcasting on its condition variable under its mutex. @p Mask 0 disarms. Once this call
 * or FT_Close() has returned, the previous event is not signalled any more.
 * @param ftHandle the handle of an open device.
 * @param Mask the events, or 0.
 * @param Param the event to signal.
 * @retval FT_OK armed (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER another bit in @p Mask, or a mask without an event (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetEventNotification(FT_HANDLE ftHandle, DWORD Mask, PVOID Param);
/**
 * Reports the events raised since the last look, and clears them.
 *
 * Classic: fixed result, reads none of its arguments.
 * @param ftHandle the handle of an open device.
 * @param dwEventDWord receives #FT_EVENT_RXCHAR, #FT_EVENT_MODEM_STATUS, #FT_EVENT_LINE_STATUS
 *        bits.
 * @retval FT_OK stored (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p dwEventDWord is null (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_GetEventStatus(FT_HANDLE ftHandle, DWORD* dwEventDWord);
/**
 * Sets the wait mask: the comm events that FT_WaitOnMask() waits for, the same mask as
 * FT_W32_SetCommMask()'s.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: as FT_W32_SetCommMask(): the #EV_RXCHAR, #EV_RXFLAG, #EV_TXEMPTY, #EV_CTS, #EV_DSR,
 * #EV_RLSD, #EV_BREAK, #EV_ERR, #EV_RING and #EV_RX80FULL events (#EV_PERR, #EV_EVENT1 and
 * #EV_EVENT2 are taken and never raised); a wait under way ends with no events, and the events
 * kept so far are dropped.
 * @param ftHandle the handle of an open device.
 * @param Mask the events, or 0.
 * @retval FT_OK set (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER a bit that is no event (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_SetWaitMask(FT_HANDLE ftHandle, DWORD Mask);
/**
 * Waits for an event of the wait mask.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: as a synchronous FT_W32_WaitCommEvent(): returns at once with the events of the mask that
 * occurred since the last wait took them (or since the mask was set), else when one occurs.
 * @param ftHandle the handle of an open device.
 * @param Mask receives the events; 0 when the mask was set again, or the wait cancelled with
 *        FT_W32_CancelIo(), during the wait.
 * @retval FT_OK the wait ended (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device, or the device was closed or left
 *         during the wait (full).
 * @retval FT_INVALID_PARAMETER @p Mask is null, the mask is 0, or another wait is under way (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_WaitOnMask(FT_HANDLE ftHandle, DWORD* Mask);

/* Device reset */
/**
 * Resets the device: its Reset operation sends vendor request 0 with the values 0, 1 and 2.
 *
 * Classic: also resets a listed device that is not open.
 *
 * Full: resets an open device only, and empties the receive buffer as the device empties its own.
 * @param ftHandle the device's handle.
 * @retval FT_OK reset.
 * @retval FT_INVALID_HANDLE not a device handle; full: also a device that is not open.
 * @retval FT_INVALID_ARGS a handle without its record, or a device without a device handle.
 * @retval FT_IO_ERROR the device refused a request.
 */
FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE ftHandle);
/**
 * Resets the device's USB port.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_ResetPort(FT_HANDLE ftHandle);
/**
 * Cycles the device's USB port: the device leaves the bus and comes back, as if unplugged and
 * plugged in again.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: asks the driver for the port cycle. Once it has, the host's open of the device is over as
 * after an unplug: the handle names no open device (#FT_INVALID_HANDLE) but for the FT_Close() that
 * the ended open awaits (#FT_OK, once), and the device leaves the device list. When it is back (the simulated bus brings it back within a few
 * milliseconds, a real device once it has enumerated again) it is listed and opens as before,
 * with the same handle; it comes back with the settings of a new arrival (the line, the latency
 * timer and the bit mode reset, the EEPROM as it was).
 * @param ftHandle the handle of an open device.
 * @retval FT_OK the device is leaving (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_IO_ERROR the driver refused the port cycle; the device stays open as it was (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_CyclePort(FT_HANDLE ftHandle);

/* EEPROM */
/**
 * Reads a 16-bit word of the device's EEPROM of 128 words.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: sends vendor request 0x90 with the offset as its index and stores the word the device
 * answers (low byte first). The simulated device's EEPROM comes erased (every word 0xFFFF) and
 * keeps what is written until FT_EraseEE(), across port cycles and unplugging.
 * @param ftHandle the handle of an open device.
 * @param dwWordOffset the word's offset, 0 to 127.
 * @param lpwValue receives the word.
 * @retval FT_OK read (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p lpwValue is null, or @p dwWordOffset is 128 or more; nothing is
 *         sent (full).
 * @retval FT_IO_ERROR the device refused the request or did not answer a whole word; @p lpwValue
 *         is left as it was (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, LPWORD lpwValue);
/**
 * Writes a 16-bit word of the device's EEPROM.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: sends vendor request 0x91 with @p wValue as its value and the offset as its index.
 * @param ftHandle the handle of an open device.
 * @param dwWordOffset the word's offset, 0 to 127.
 * @param wValue the word.
 * @retval FT_OK written (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_INVALID_PARAMETER @p dwWordOffset is 128 or more; nothing is sent (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_WriteEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD wValue);
/**
 * Erases the device's EEPROM: every word reads 0xFFFF afterwards.
 *
 * Classic: fixed result, reads none of its arguments.
 *
 * Full: sends vendor request 0x92.
 * @param ftHandle the handle of an open device.
 * @retval FT_OK erased (full).
 * @retval FT_INVALID_HANDLE not the handle of an open device (full).
 * @retval FT_IO_ERROR the device refused the request (full).
 * @retval FT_NOT_SUPPORTED classic.
 */
FT_STATUS WINAPI FT_EraseEE(FT_HANDLE ftHandle);
/**
 * Programs the EEPROM from an #FT_PROGRAM_DATA record.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);
/**
 * Programs the EEPROM, with the texts passed apart.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_ProgramEx(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData, char* Manufacturer,
                                 char* ManufacturerId, char* Description, char* SerialNumber);
/**
 * Reads the EEPROM into an #FT_PROGRAM_DATA record.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);
/**
 * Reads the EEPROM, with the texts returned apart.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_ReadEx(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData, char* Manufacturer,
                              char* ManufacturerId, char* Description, char* SerialNumber);
/**
 * Reports the size of the EEPROM's user area.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_UASize(FT_HANDLE ftHandle, LPDWORD lpdwSize);
/**
 * Writes the EEPROM's user area.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_UAWrite(FT_HANDLE ftHandle, PUCHAR pucData, DWORD dwDataLen);
/**
 * Reads the EEPROM's user area.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_UARead(FT_HANDLE ftHandle, PUCHAR pucData, DWORD dwDataLen,
                              LPDWORD lpdwBytesRead);
/**
 * Reads a configuration byte of the EEPROM.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_ReadConfig(FT_HANDLE ftHandle, UCHAR ucAddress, PUCHAR pucValue);
/**
 * Writes a configuration byte of the EEPROM.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_WriteConfig(FT_HANDLE ftHandle, UCHAR ucAddress, UCHAR ucValue);
/**
 * Reads the EEPROM's error correction state.
 *
 * Fixed result in both profiles: reads none of its arguments, changes nothing.
 * @return #FT_NOT_SUPPORTED
 */
FT_STATUS WINAPI FT_EE_ReadECC(FT_HANDLE ftHandle, UCHAR ucOption, LPWORD lpwValue);

/* Win32-style functions */
/* The FT_W32_ family mirrors the Windows serial API: a host ported from it keeps its structure
 * (CreateFile, SetCommState, SetCommTimeouts, overlapped ReadFile and WaitCommEvent, PurgeComm,
 * CloseHandle) with these calls in place of the system's. In the full profile each call on a
 * handle works on any open device, however it was opened; a failure gives FALSE and keeps its
 * reason (an ERROR_ code) as the handle's last error, for FT_W32_GetLastError(). A call on a
 * handle whose device left while FT_W32_CreateFile()'s open stood gives
 * #ERROR_DEVICE_NOT_CONNECTED; on a handle that names no open device, #ERROR_INVALID_HANDLE.
 *
 * Overlapped use: on a handle opened with #FILE_FLAG_OVERLAPPED, FT_W32_ReadFile(),
 * FT_W32_WriteFile() and FT_W32_WaitCommEvent() given an OVERLAPPED start the operation and
 * return FALSE with #ERROR_IO_PENDING; an operation that would not wait (a read with interval
 * #MAXDWORD and totals 0, a wait whose events are there) ends before the call returns, with
 * TRUE. The reads, the writes and the waits of a handle each end in the order they were started.
 * While an operation is under way, OVERLAPPED::Internal holds 0x103 (#HasOverlappedIoCompleted()
 * is false); at its end Internal holds its error code (0 for success), InternalHigh the bytes it
 * moved, and OVERLAPPED::hEvent, when not null, is signalled: on Windows an event HANDLE (reset
 * as the operation starts), elsewhere the address of an #EVENT_HANDLE (its iVar set to 0 as the
 * operation starts, to 1 at its end). The OVERLAPPED, the buffer and the event stay the host's
 * and must stay valid until the operation ended; once FT_W32_GetOverlappedResult() has given
 * its end, or FT_W32_CloseHandle() has returned, the library touches none of them again. On a
 * handle opened without #FILE_FLAG_OVERLAPPED, or without an OVERLAPPED, a call runs to its end
 * on the calling thread.
 *
 * In the classic profile every FT_W32_ function is a fixed-result entry that reads none of its
 * arguments. */
/**
 * Opens a device the Win32 way.
 *
 * Classic: fixed result #INVALID_HANDLE_VALUE, reads none of its arguments.
 *
 * Full: opens as FT_OpenEx() does, by the open flag among @p dwAttrsAndFlags (exactly one of
 * #FT_OPEN_BY_SERIAL_NUMBER, #FT_OPEN_BY_DESCRIPTION, #FT_OPEN_BY_LOCATION, beside
 * #FILE_ATTRIBUTE_NORMAL and, for overlapped use, #FILE_FLAG_OVERLAPPED), raises DTR and RTS as
 * opening a serial port does, and returns once the device's first status bytes came (at most
 * 300 ms), so that FT_W32_GetCommModemStatus() gives its lines at once. The timeouts are all 0
 * (a read waits for its count, a write for its bytes), the event mask 0.
 * @param lpszName the serial number or description (zero-terminated), or the location itself.
 * @param dwAccess not looked at (#GENERIC_READ | #GENERIC_WRITE).
 * @param dwShareMode not looked at (0).
 * @param lpSecurityAttributes not looked at.
 * @param dwCreate not looked at (#OPEN_EXISTING).
 * @param dwAttrsAndFlags the open flag, #FILE_ATTRIBUTE_NORMAL and #FILE_FLAG_OVERLAPPED.
 * @param hTemplate not looked at.
 * @return the device's handle (the one FT_OpenEx() gives), or #INVALID_HANDLE_VALUE, with the
 *         reason for FT_W32_GetLastError(#INVALID_HANDLE_VALUE): #ERROR_FILE_NOT_FOUND no ready
 *         device matches, #ERROR_ACCESS_DENIED it is open already, #ERROR_INVALID_PARAMETER no
 *         single open flag or no name, #ERROR_GEN_FAILURE the device failed to open or refused
 *         its lines (it is closed again).
 */
FT_HANDLE WINAPI FT_W32_CreateFile(LPCTSTR lpszName, DWORD dwAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreate,
                                   DWORD dwAttrsAndFlags, HANDLE hTemplate);
/**
 * Closes a device.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: ends every operation under way on the handle (#ERROR_OPERATION_ABORTED; a wait, also
 * FT_WaitOnMask(), ends as well), waits until each has ended, then closes the device as
 * FT_Close() does. A handle whose device left while FT_W32_CreateFile()'s open stood is released.
 * Once it returned, a call on the handle (from any thread) gives #ERROR_INVALID_HANDLE, except
 * FT_W32_GetOverlappedResult() for an operation the close ended.
 * @param ftHandle the device's handle.
 * @retval TRUE closed (or released).
 * @retval FALSE not the handle of an open device (#ERROR_INVALID_HANDLE).
 */
BOOL WINAPI FT_W32_CloseHandle(FT_HANDLE ftHandle);
/**
 * Reads received bytes.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: takes the bytes from the receive buffer, returning as the timeouts of
 * FT_W32_SetCommTimeouts() say (see #FTTIMEOUTS): when the count is there, when the total limit
 * has passed since the call began, when the interval has passed between two bytes, at once, or at
 * the first byte; with what came (TRUE, possibly fewer bytes or none). Synchronous or
 * overlapped (see above). A read ended by FT_W32_CancelIo(), #PURGE_RXABORT or
 * FT_W32_CloseHandle() gives #ERROR_OPERATION_ABORTED with the bytes it took; one that the
 * device's leaving ended gives what came, or #ERROR_DEVICE_NOT_CONNECTED when nothing did.
 * The write gap of the next write counts from its end, as after FT_Read().
 * @param ftHandle the handle of an open device.
 * @param lpBuffer receives the bytes (may be null for 0 bytes).
 * @param nBufferSize the most to read (0: TRUE at once).
 * @param lpBytesReturned receives the number read (needed unless overlapped).
 * @param lpOverlapped the OVERLAPPED of an overlapped read, or null.
 * @retval TRUE read.
 * @retval FALSE #ERROR_IO_PENDING (under way), #ERROR_OPERATION_ABORTED, #ERROR_DEVICE_NOT_CONNECTED,
 *         #ERROR_INVALID_PARAMETER (a null pointer), or a line error not yet taken by
 *         FT_W32_ClearCommError() while fAbortOnError is set (#ERROR_OPERATION_ABORTED).
 */
BOOL WINAPI FT_W32_ReadFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize,
                            LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);
/**
 * Writes bytes.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: writes as FT_Write() does (any count, in transfers of the OUT pipe's transfer size, the
 * write gap before each), until every byte went out (then #EV_TXEMPTY occurs) or the write limit
 * of FT_W32_SetCommTimeouts() has passed since the call began (TRUE, with the bytes that went
 * out, as the system's write on a timeout). FT_W32_CancelIo() and #PURGE_TXABORT end it with
 * #ERROR_OPERATION_ABORTED, the device's leaving with #ERROR_DEVICE_NOT_CONNECTED, each with the
 * bytes that went out. Synchronous or overlapped (see above).
 * @param ftHandle the handle of an open device.
 * @param lpBuffer the bytes (may be null for 0 bytes).
 * @param nBufferSize their number (0: TRUE at once).
 * @param lpBytesWritten receives the number written (needed unless overlapped).
 * @param lpOverlapped the OVERLAPPED of an overlapped write, or null.
 * @retval TRUE written.
 * @retval FALSE #ERROR_IO_PENDING (under way), #ERROR_OPERATION_ABORTED,
 *         #ERROR_DEVICE_NOT_CONNECTED, #ERROR_GEN_FAILURE (a transfer failed) or
 *         #ERROR_INVALID_PARAMETER.
 */
BOOL WINAPI FT_W32_WriteFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize,
                             LPDWORD lpBytesWritten, LPOVERLAPPED lpOverlapped);
/**
 * Reports the last error of the handle's Win32-style calls.
 *
 * Classic: fixed result #FT_NOT_SUPPORTED, reads none of its arguments.
 *
 * Full: the ERROR_ code of the handle's last failed call (a successful call leaves it as it
 * was; #ERROR_SUCCESS until the first failure after FT_W32_CreateFile()); for a handle that names
 * no device, #INVALID_HANDLE_VALUE included, the calling thread's last failure among such calls
 * and FT_W32_CreateFile(). On Windows each failure also sets the thread's system error.
 * @param ftHandle the handle, or #INVALID_HANDLE_VALUE after a failed FT_W32_CreateFile().
 * @return the error code (full); #FT_NOT_SUPPORTED (classic).
 */
DWORD WINAPI FT_W32_GetLastError(FT_HANDLE ftHandle);
/**
 * Reports the end of an overlapped operation.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: the operation started with @p lpOverlapped on this handle: when it has ended, its result
 * (TRUE, or FALSE with its error code) and the bytes it moved; when not, with @p bWait it waits
 * for the end, without it gives #ERROR_IO_INCOMPLETE. It also gives the end of an operation
 * whose device left, and, once FT_W32_CloseHandle() has returned (on any thread), the end of an
 * operation that the close ended, from the OVERLAPPED (#ERROR_OPERATION_ABORTED).
 * @param ftHandle the handle the operation was started on.
 * @param lpOverlapped its OVERLAPPED.
 * @param lpdwBytesTransferred receives the bytes it moved.
 * @param bWait TRUE to wait for its end.
 * @retval TRUE it ended with success.
 * @retval FALSE it ended with its error, #ERROR_IO_INCOMPLETE, or #ERROR_INVALID_PARAMETER (a
 *         null pointer, or an OVERLAPPED of no operation of the handle).
 */
BOOL WINAPI FT_W32_GetOverlappedResult(FT_HANDLE ftHandle, LPOVERLAPPED lpOverlapped,
                                       LPDWORD lpdwBytesTransferred, BOOL bWait);
/**
 * Ends the handle's operations under way.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: every overlapped read, write and wait of the handle that has not ended, and the
 * synchronous ones on the device, end with #ERROR_OPERATION_ABORTED (a read or a write with the
 * bytes it moved); it returns without waiting for them.
 * @param ftHandle the handle of an open device.
 * @retval TRUE asked.
 * @retval FALSE not the handle of an open device.
 */
BOOL WINAPI FT_W32_CancelIo(FT_HANDLE ftHandle);
/**
 * Ends a break.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: as FT_SetBreakOff().
 * @param ftHandle the handle of an open device.
 * @retval TRUE sent.
 * @retval FALSE not the handle of an open device, or the device refused (#ERROR_GEN_FAILURE).
 */
BOOL WINAPI FT_W32_ClearCommBreak(FT_HANDLE ftHandle);
/**
 * Reports and takes the line errors, and the queues.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: the line errors that occurred since the last call, from the status bytes of the device's
 * packets (an error counts when its bit becomes set): #CE_OVERRUN, #CE_RXPARITY, #CE_FRAME,
 * #CE_BREAK; they are taken, so the next call gives only new ones. #FTCOMSTAT: cbInQue the bytes
 * in the receive buffer, cbOutQue the bytes of the overlapped writes not ended, the hold flags 0.
 * @param ftHandle the handle of an open device.
 * @param lpdwErrors receives the errors (may be null).
 * @param lpftComstat receives the status (may be null).
 * @retval TRUE reported.
 * @retval FALSE not the handle of an open device.
 */
BOOL WINAPI FT_W32_ClearCommError(FT_HANDLE ftHandle, LPDWORD lpdwErrors, LPFTCOMSTAT lpftComstat);
/**
 * Drives the modem lines or the break, or resets the device.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: #SETDTR, #CLRDTR, #SETRTS, #CLRRTS as FT_SetDtr() and the rest (FT_W32_GetCommState()
 * reads the lines back), #SETBREAK and #CLRBREAK as FT_SetBreakOn() and FT_SetBreakOff(),
 * #RESETDEV as FT_ResetDevice(). The device cannot act as if Xon or Xoff came: #SETXON and
 * #SETXOFF give #ERROR_NOT_SUPPORTED.
 * @param ftHandle the handle of an open device.
 * @param dwFunc the function.
 * @retval TRUE done.
 * @retval FALSE #ERROR_NOT_SUPPORTED, #ERROR_INVALID_PARAMETER (another code), the device refused
 *         (#ERROR_GEN_FAILURE), or not the handle of an open device.
 */
BOOL WINAPI FT_W32_EscapeCommFunction(FT_HANDLE ftHandle, DWORD dwFunc);
/**
 * Reports the modem lines.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: #MS_CTS_ON, #MS_DSR_ON, #MS_RING_ON and #MS_RLSD_ON from the newest status bytes.
 * @param ftHandle the handle of an open device.
 * @param lpdwModemStatus receives the bits.
 * @retval TRUE reported.
 * @retval FALSE @p lpdwModemStatus is null (#ERROR_INVALID_PARAMETER), or not the handle of an
 *         open device.
 */
BOOL WINAPI FT_W32_GetCommModemStatus(FT_HANDLE ftHandle, LPDWORD lpdwModemStatus);
/**
 * Reports the line state.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: the #FTDCB of what the device runs: the rate, word length, parity and stop bits and the
 * flow control as the D2XX calls or FT_W32_SetCommState() last set them, DTR and RTS as last
 * driven, and the characters and fields FT_W32_SetCommState() keeps (see #FTDCB).
 * @param ftHandle the handle of an open device.
 * @param lpftDcb receives the state.
 * @retval TRUE reported.
 * @retval FALSE @p lpftDcb is null (#ERROR_INVALID_PARAMETER), or not the handle of an open device.
 */
BOOL WINAPI FT_W32_GetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb);
/**
 * Reports the timeouts of the handle's reads and writes.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: as FT_W32_SetCommTimeouts() last set them (all 0 after FT_W32_CreateFile()).
 * @param ftHandle the handle of an open device.
 * @param pTimeouts receives them.
 * @retval TRUE reported.
 * @retval FALSE @p pTimeouts is null (#ERROR_INVALID_PARAMETER), or not the handle of an open device.
 */
BOOL WINAPI FT_W32_GetCommTimeouts(FT_HANDLE ftHandle, FTTIMEOUTS* pTimeouts);
/**
 * Ends operations and drops what waits.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: #PURGE_RXABORT ends the reads under way and #PURGE_TXABORT the writes
 * (#ERROR_OPERATION_ABORTED, with the bytes they moved); #PURGE_RXCLEAR and #PURGE_TXCLEAR drop what the device and
 * the receive buffer hold, as FT_Purge() with #FT_PURGE_RX and #FT_PURGE_TX does (vendor request
 * 0 with value 1, then 2).
 * @param ftHandle the handle of an open device.
 * @param dwMask one or more of the four.
 * @retval TRUE done.
 * @retval FALSE @p dwMask is 0 or has another bit (#ERROR_INVALID_PARAMETER), the device refused
 *         (#ERROR_GEN_FAILURE), or not the handle of an open device.
 */
BOOL WINAPI FT_W32_PurgeComm(FT_HANDLE ftHandle, DWORD dwMask);
/**
 * Starts a break.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: as FT_SetBreakOn().
 * @param ftHandle the handle of an open device.
 * @retval TRUE sent.
 * @retval FALSE not the handle of an open device, or the device refused (#ERROR_GEN_FAILURE).
 */
BOOL WINAPI FT_W32_SetCommBreak(FT_HANDLE ftHandle);
/**
 * Sets the comm events that FT_W32_WaitCommEvent() waits for.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: #EV_RXCHAR (bytes arrived), #EV_RXFLAG (the event character of FT_W32_SetCommState()
 * arrived), #EV_TXEMPTY (a write's last byte went out), #EV_CTS, #EV_DSR, #EV_RLSD (the line
 * changed), #EV_RING (the ring indicator came on), #EV_ERR (an overrun, parity or framing error),
 * #EV_BREAK (a break arrived), #EV_RX80FULL (bytes arrived and the receive buffer is 80 % full);
 * #EV_PERR, #EV_EVENT1 and #EV_EVENT2 are taken and never raised. An event of the mask is kept
 * until a wait takes it; events outside the mask are not kept. Setting the mask drops the kept
 * events and ends a wait under way with TRUE and no events. The same mask as FT_SetWaitMask()'s.
 * @param ftHandle the handle of an open device.
 * @param ulEventMask the events, or 0.
 * @retval TRUE set.
 * @retval FALSE a bit that is no event (#ERROR_INVALID_PARAMETER), or not the handle of an open
 *         device.
 */
BOOL WINAPI FT_W32_SetCommMask(FT_HANDLE ftHandle, ULONG ulEventMask);
/**
 * Reports the comm events of the mask.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: the mask FT_W32_SetCommMask() or FT_SetWaitMask() set last (0 after open).
 * @param ftHandle the handle of an open device.
 * @param lpdwEventMask receives it.
 * @retval TRUE reported.
 * @retval FALSE @p lpdwEventMask is null (#ERROR_INVALID_PARAMETER), or not the handle of an open
 *         device.
 */
BOOL WINAPI FT_W32_GetCommMask(FT_HANDLE ftHandle, LPDWORD lpdwEventMask);
/**
 * Sets the line state.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: checks the whole state first: one the device cannot run gives #ERROR_INVALID_PARAMETER
 * and changes nothing (see #FTDCB). Then, through their D2XX calls and under the device's lock,
 * the rate (FT_SetBaudRate(), a rate it takes), the word length, parity and stop bits
 * (FT_SetDataCharacteristics()), the flow control with its characters (FT_SetFlowControl()), DTR
 * and RTS where they are not a flow control's handshake line (FT_SetDtr() and the rest), and the
 * event and error characters (FT_SetChars(): the event character enabled when it is not 0, the
 * error character when fErrorChar is set), each sending its vendor request.
 * @param ftHandle the handle of an open device.
 * @param lpftDcb the state.
 * @retval TRUE set.
 * @retval FALSE #ERROR_INVALID_PARAMETER (nothing changed), the device refused a request
 *         (#ERROR_GEN_FAILURE; the settings before it are made), or not the handle of an open
 *         device.
 */
BOOL WINAPI FT_W32_SetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb);
/**
 * Sets the timeouts of the handle's reads and writes.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: kept for FT_W32_ReadFile() (see #FTTIMEOUTS for their meanings); FT_Read() and FT_Write()
 * keep the timeouts of FT_SetTimeouts().
 * @param ftHandle the handle of an open device.
 * @param pTimeouts the timeouts.
 * @retval TRUE set.
 * @retval FALSE @p pTimeouts is null (#ERROR_INVALID_PARAMETER), or not the handle of an open device.
 */
BOOL WINAPI FT_W32_SetCommTimeouts(FT_HANDLE ftHandle, FTTIMEOUTS* pTimeouts);
/**
 * Sets the size of the receive buffer.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: as FT_SetUSBParameters() sets it, from the background reader's next transfer on: rounded
 * up to a multiple of 64 bytes, a size below 64 taken as 64 and one above 65536 as 65536; what does
 * not fit waits in the device. The transmit size is not used (a write returns once its bytes went
 * out).
 * @param ftHandle the handle of an open device.
 * @param dwReadBufferSize the receive buffer's size in bytes.
 * @param dwWriteBufferSize not used.
 * @retval TRUE set.
 * @retval FALSE not the handle of an open device, or no memory.
 */
BOOL WINAPI FT_W32_SetupComm(FT_HANDLE ftHandle, DWORD dwReadBufferSize, DWORD dwWriteBufferSize);
/**
 * Waits for a comm event of the mask.
 *
 * Classic: fixed result FALSE, reads none of its arguments.
 *
 * Full: the events of the mask (FT_W32_SetCommMask()) that occurred since the last wait took
 * them: at once when there are some, else when one occurs; they are taken. A wait also ends when
 * the mask is set again (TRUE, no events), when FT_W32_CancelIo() or FT_W32_CloseHandle() ends it
 * (#ERROR_OPERATION_ABORTED) and when the device leaves (#ERROR_DEVICE_NOT_CONNECTED). One wait
 * at a time on a device (FT_WaitOnMask() included). Synchronous or overlapped (see above; an
 * overlapped wait writes @p pulEvent at its end).
 * @param ftHandle the handle of an open device.
 * @param pulEvent receives the events.
 * @param lpOverlapped the OVERLAPPED of an overlapped wait, or null.
 * @retval TRUE the wait ended.
 * @retval FALSE #ERROR_IO_PENDING (under way), #ERROR_OPERATION_ABORTED, #ERROR_DEVICE_NOT_CONNECTED,
 *         #ERROR_INVALID_PARAMETER (a null pointer, the mask 0, or another wait under way).
 */
BOOL WINAPI FT_W32_WaitCommEvent(FT_HANDLE ftHandle, PULONG pulEvent, LPOVERLAPPED lpOverlapped);

#ifdef __cplusplus
}
#endif

#endif /* MIREL_FTD2XX_H */
