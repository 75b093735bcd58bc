/*
 * The D2XX function interface as MirelUsb provides it: the types, constants, records and the
 * functions of FTDI's published D2XX interface, with their published argument lists. A host
 * program written against D2XX compiles against this header unchanged, in C or C++.
 *
 * On Windows the system types come from <windows.h>. Elsewhere this header defines the
 * Windows-style types itself, with the widths D2XX gives them on every platform (DWORD, ULONG
 * and LONG are 32 bits). A host that already has these types from a header of its own defines
 * MIREL_HOST_HAS_WINDOWS_TYPES before including this one.
 *
 * The library's own sources are built with MIREL_BUILDING_LIBRARY: they include no system
 * header, so on Windows this header then declares the system types itself, exactly as the
 * system defines them, and the system records only by their tags.
 *
 * Two profiles. The library serves these functions in one of two ways, chosen by the host's
 * environment at its first call of any function here, and kept for the life of the process:
 * MIREL_D2XX_PROFILE_VARIABLE ("MIRELUSB_D2XX") set to "full" selects the full profile, in which
 * the functions that the device can serve do real work (the device's IN pipe is read in the
 * background from open to close, the modem lines, break, latency timer, purge, queue and event
 * calls, opening by index, description or location); unset, empty, "classic" or any other value
 * selects the classic profile, in which only the twelve functions of the classic set work and the
 * others give their fixed results. The library's README lists both profiles function by
 * function.
 */
#ifndef MIREL_FTD2XX_H
#define MIREL_FTD2XX_H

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
/* The library passes these records on untouched: their tags are enough. */
typedef struct _OVERLAPPED* LPOVERLAPPED;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
#else
/* Only as much of the system records as the FT_W32_ declarations need. */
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

/* The system constants that hosts pass to and test from the FT_W32_ functions. */
#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000
#endif
#ifndef GENERIC_WRITE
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
#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#endif

#ifndef NOPARITY
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#endif
#ifndef ONESTOPBIT
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2
#endif
#ifndef DTR_CONTROL_DISABLE
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#endif
#ifndef RTS_CONTROL_DISABLE
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03
#endif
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
#ifndef PURGE_TXABORT
#define PURGE_TXABORT 0x0001
#define PURGE_RXABORT 0x0002
#define PURGE_TXCLEAR 0x0004
#define PURGE_RXCLEAR 0x0008
#endif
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
#ifndef MS_CTS_ON
#define MS_CTS_ON 0x0010
#define MS_DSR_ON 0x0020
#define MS_RING_ON 0x0040
#define MS_RLSD_ON 0x0080
#endif
#endif /* _WIN32 && !MIREL_BUILDING_LIBRARY */

/* The environment variable that selects the profile, and its two values. */
#define MIREL_D2XX_PROFILE_VARIABLE "MIRELUSB_D2XX"
#define MIREL_D2XX_PROFILE_FULL "full"
#define MIREL_D2XX_PROFILE_CLASSIC "classic"

/* ---- Event handle on Linux ------------------------------------------------------------- */
/* What FT_SetEventNotification takes as its Param elsewhere than on Windows (where it is the
 * HANDLE of an event): the address of one of these, which the library signals by taking the
 * mutex, setting iVar to 1 and broadcasting on the condition variable. Source-compatible with the
 * record that D2XX hosts on Linux declare and pass: the same type name, fields and order. */
#if !defined(_WIN32) && !defined(MIREL_BUILDING_LIBRARY)
#include <pthread.h>
typedef struct _EVENT_HANDLE {
  pthread_cond_t eCondVar;
  pthread_mutex_t eMutexVar;
  int iVar;
} EVENT_HANDLE;
#endif

/* ---- Handles and status ---------------------------------------------------------------- */
typedef PVOID FT_HANDLE;
typedef ULONG FT_STATUS;

enum {
  FT_OK,
  FT_INVALID_HANDLE,
  FT_DEVICE_NOT_FOUND,
  FT_DEVICE_NOT_OPENED,
  FT_IO_ERROR,
  FT_INSUFFICIENT_RESOURCES,
  FT_INVALID_PARAMETER,
  FT_INVALID_BAUD_RATE,
  FT_DEVICE_NOT_OPENED_FOR_ERASE,
  FT_DEVICE_NOT_OPENED_FOR_WRITE,
  FT_FAILED_TO_WRITE_DEVICE,
  FT_EEPROM_READ_FAILED,
  FT_EEPROM_WRITE_FAILED,
  FT_EEPROM_ERASE_FAILED,
  FT_EEPROM_NOT_PRESENT,
  FT_EEPROM_NOT_PROGRAMMED,
  FT_INVALID_ARGS,
  FT_NOT_SUPPORTED,
  FT_OTHER_ERROR,
  FT_DEVICE_LIST_NOT_READY
};

#define FT_SUCCESS(status) ((status) == FT_OK)

/* ---- Opening and listing --------------------------------------------------------------- */
#define FT_OPEN_BY_SERIAL_NUMBER 1
#define FT_OPEN_BY_DESCRIPTION 2
#define FT_OPEN_BY_LOCATION 4
#define FT_OPEN_MASK (FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION | FT_OPEN_BY_LOCATION)

#define FT_LIST_NUMBER_ONLY 0x80000000
#define FT_LIST_BY_INDEX 0x40000000
#define FT_LIST_ALL 0x20000000
#define FT_LIST_MASK (FT_LIST_NUMBER_ONLY | FT_LIST_BY_INDEX | FT_LIST_ALL)

/* Bits of FT_DEVICE_LIST_INFO_NODE.Flags. */
#define FT_FLAGS_OPENED 1
#define FT_FLAGS_HISPEED 2

/* ---- Line settings --------------------------------------------------------------------- */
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

#define FT_BITS_8 (UCHAR)8
#define FT_BITS_7 (UCHAR)7

#define FT_STOP_BITS_1 (UCHAR)0
#define FT_STOP_BITS_2 (UCHAR)2

#define FT_PARITY_NONE (UCHAR)0
#define FT_PARITY_ODD (UCHAR)1
#define FT_PARITY_EVEN (UCHAR)2
#define FT_PARITY_MARK (UCHAR)3
#define FT_PARITY_SPACE (UCHAR)4

#define FT_FLOW_NONE 0x0000
#define FT_FLOW_RTS_CTS 0x0100
#define FT_FLOW_DTR_DSR 0x0200
#define FT_FLOW_XON_XOFF 0x0400

#define FT_PURGE_RX 1
#define FT_PURGE_TX 2

#define FT_EVENT_RXCHAR 1
#define FT_EVENT_MODEM_STATUS 2
#define FT_EVENT_LINE_STATUS 4

typedef void (*PFT_EVENT_HANDLER)(DWORD, DWORD);

#define FT_DEFAULT_RX_TIMEOUT 300
#define FT_DEFAULT_TX_TIMEOUT 300

#define FT_BITMODE_RESET 0x00
#define FT_BITMODE_ASYNC_BITBANG 0x01
#define FT_BITMODE_MPSSE 0x02
#define FT_BITMODE_SYNC_BITBANG 0x04
#define FT_BITMODE_MCU_HOST 0x08
#define FT_BITMODE_FAST_SERIAL 0x10
#define FT_BITMODE_CBUS_BITBANG 0x20
#define FT_BITMODE_SYNC_FIFO 0x40

/* ---- Device types ---------------------------------------------------------------------- */
typedef ULONG FT_DEVICE;

enum {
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
};

/* ---- Records --------------------------------------------------------------------------- */
/* One entry of the device list: 100 bytes where handles are 32 bits. */
typedef struct _ft_device_list_info_node {
  ULONG Flags;
  ULONG Type;
  ULONG ID;
  DWORD LocId;
  char SerialNumber[16];
  char Description[64];
  FT_HANDLE ftHandle;
} FT_DEVICE_LIST_INFO_NODE;

#if defined(_WIN32) && !defined(_WIN64)
#if defined(__cplusplus)
static_assert(sizeof(FT_DEVICE_LIST_INFO_NODE) == 100, "the device-list node is 100 bytes");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(FT_DEVICE_LIST_INFO_NODE) == 100, "the device-list node is 100 bytes");
#endif
#endif

/* The EEPROM contents as FT_EE_Read and FT_EE_Program exchange them. The four texts are
 * buffers of the caller. */
typedef struct ft_program_data {
  DWORD Signature1; /* 0x00000000 */
  DWORD Signature2; /* 0xFFFFFFFF */
  DWORD Version;    /* which of the extension blocks below are valid, 0 to 5 */
  WORD VendorId;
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
} FT_PROGRAM_DATA, *PFT_PROGRAM_DATA;

/* The records of the FT_W32_ functions, shaped like their system counterparts. */
typedef struct _FTCOMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
} FTCOMSTAT, *LPFTCOMSTAT;

typedef struct _FTDCB {
  DWORD DCBlength; /* sizeof(FTDCB) */
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize; /* FT_BITS_8 or FT_BITS_7 */
  BYTE Parity;   /* FT_PARITY_NONE to FT_PARITY_SPACE */
  BYTE StopBits; /* FT_STOP_BITS_1 or FT_STOP_BITS_2 */
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
} FTDCB, *LPFTDCB;

typedef struct _FTTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} FTTIMEOUTS, *LPFTTIMEOUTS;

/* ---- Functions ------------------------------------------------------------------------- */
#ifdef __cplusplus
extern "C" {
#endif

/* Library and device list */
FT_STATUS WINAPI FT_GetLibraryVersion(LPDWORD lpdwVersion);
FT_STATUS WINAPI FT_CreateDeviceInfoList(LPDWORD lpdwNumDevs);
FT_STATUS WINAPI FT_GetDeviceInfoList(FT_DEVICE_LIST_INFO_NODE* pDest, LPDWORD lpdwNumDevs);
FT_STATUS WINAPI FT_GetDeviceInfoDetail(DWORD dwIndex, LPDWORD lpdwFlags, LPDWORD lpdwType,
                                        LPDWORD lpdwID, LPDWORD lpdwLocId, LPVOID lpSerialNumber,
                                        LPVOID lpDescription, FT_HANDLE* pftHandle);
FT_STATUS WINAPI FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags);
FT_STATUS WINAPI FT_Rescan(void);
FT_STATUS WINAPI FT_Reload(WORD wVid, WORD wPid);

/* Open and close */
FT_STATUS WINAPI FT_Open(int deviceNumber, FT_HANDLE* pHandle);
FT_STATUS WINAPI FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE* pHandle);
FT_STATUS WINAPI FT_Close(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice, LPDWORD lpdwID,
                                  PCHAR SerialNumber, PCHAR Description, LPVOID Dummy);
FT_STATUS WINAPI FT_GetDriverVersion(FT_HANDLE ftHandle, LPDWORD lpdwVersion);
FT_STATUS WINAPI FT_GetComPortNumber(FT_HANDLE ftHandle, LPLONG lpdwComPortNumber);

/* Data transfer */
FT_STATUS WINAPI FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead,
                         LPDWORD lpBytesReturned);
FT_STATUS WINAPI FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite,
                          LPDWORD lpBytesWritten);
FT_STATUS WINAPI FT_IoCtl(FT_HANDLE ftHandle, DWORD dwIoControlCode, LPVOID lpInBuf,
                          DWORD nInBufSize, LPVOID lpOutBuf, DWORD nOutBufSize,
                          LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);
FT_STATUS WINAPI FT_GetQueueStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes);
FT_STATUS WINAPI FT_GetQueueStatusEx(FT_HANDLE ftHandle, DWORD* dwRxBytes);
FT_STATUS WINAPI FT_GetStatus(FT_HANDLE ftHandle, DWORD* dwRxBytes, DWORD* dwTxBytes,
                              DWORD* dwEventDWord);
FT_STATUS WINAPI FT_Purge(FT_HANDLE ftHandle, ULONG Mask);
FT_STATUS WINAPI FT_StopInTask(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_RestartInTask(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_SetUSBParameters(FT_HANDLE ftHandle, ULONG ulInTransferSize,
                                     ULONG ulOutTransferSize);
FT_STATUS WINAPI FT_SetDeadmanTimeout(FT_HANDLE ftHandle, ULONG ulDeadmanTimeout);
FT_STATUS WINAPI FT_SetResetPipeRetryCount(FT_HANDLE ftHandle, DWORD dwCount);

/* Line settings and modem lines */
FT_STATUS WINAPI FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate);
FT_STATUS WINAPI FT_SetDivisor(FT_HANDLE ftHandle, USHORT Divisor);
FT_STATUS WINAPI FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR WordLength, UCHAR StopBits,
                                           UCHAR Parity);
FT_STATUS WINAPI FT_SetFlowControl(FT_HANDLE ftHandle, USHORT FlowControl, UCHAR XonChar,
                                   UCHAR XoffChar);
FT_STATUS WINAPI FT_SetTimeouts(FT_HANDLE ftHandle, ULONG ReadTimeout, ULONG WriteTimeout);
FT_STATUS WINAPI FT_SetChars(FT_HANDLE ftHandle, UCHAR EventChar, UCHAR EventCharEnabled,
                             UCHAR ErrorChar, UCHAR ErrorCharEnabled);
FT_STATUS WINAPI FT_SetDtr(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_ClrDtr(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_SetRts(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_ClrRts(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_SetBreakOn(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_SetBreakOff(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_GetModemStatus(FT_HANDLE ftHandle, ULONG* pModemStatus);
FT_STATUS WINAPI FT_SetLatencyTimer(FT_HANDLE ftHandle, UCHAR ucLatency);
FT_STATUS WINAPI FT_GetLatencyTimer(FT_HANDLE ftHandle, PUCHAR pucLatency);
FT_STATUS WINAPI FT_SetBitMode(FT_HANDLE ftHandle, UCHAR ucMask, UCHAR ucEnable);
FT_STATUS WINAPI FT_GetBitMode(FT_HANDLE ftHandle, PUCHAR pucMode);

/* Events */
FT_STATUS WINAPI FT_SetEventNotification(FT_HANDLE ftHandle, DWORD Mask, PVOID Param);
FT_STATUS WINAPI FT_GetEventStatus(FT_HANDLE ftHandle, DWORD* dwEventDWord);
FT_STATUS WINAPI FT_SetWaitMask(FT_HANDLE ftHandle, DWORD Mask);
FT_STATUS WINAPI FT_WaitOnMask(FT_HANDLE ftHandle, DWORD* Mask);

/* Device reset */
FT_STATUS WINAPI FT_ResetDevice(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_ResetPort(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_CyclePort(FT_HANDLE ftHandle);

/* EEPROM */
FT_STATUS WINAPI FT_ReadEE(FT_HANDLE ftHandle, DWORD dwWordOffset, LPWORD lpwValue);
FT_STATUS WINAPI FT_WriteEE(FT_HANDLE ftHandle, DWORD dwWordOffset, WORD wValue);
FT_STATUS WINAPI FT_EraseEE(FT_HANDLE ftHandle);
FT_STATUS WINAPI FT_EE_Program(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);
FT_STATUS WINAPI FT_EE_ProgramEx(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData, char* Manufacturer,
                                 char* ManufacturerId, char* Description, char* SerialNumber);
FT_STATUS WINAPI FT_EE_Read(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData);
FT_STATUS WINAPI FT_EE_ReadEx(FT_HANDLE ftHandle, PFT_PROGRAM_DATA pData, char* Manufacturer,
                              char* ManufacturerId, char* Description, char* SerialNumber);
FT_STATUS WINAPI FT_EE_UASize(FT_HANDLE ftHandle, LPDWORD lpdwSize);
FT_STATUS WINAPI FT_EE_UAWrite(FT_HANDLE ftHandle, PUCHAR pucData, DWORD dwDataLen);
FT_STATUS WINAPI FT_EE_UARead(FT_HANDLE ftHandle, PUCHAR pucData, DWORD dwDataLen,
                              LPDWORD lpdwBytesRead);
FT_STATUS WINAPI FT_EE_ReadConfig(FT_HANDLE ftHandle, UCHAR ucAddress, PUCHAR pucValue);
FT_STATUS WINAPI FT_EE_WriteConfig(FT_HANDLE ftHandle, UCHAR ucAddress, UCHAR ucValue);
FT_STATUS WINAPI FT_EE_ReadECC(FT_HANDLE ftHandle, UCHAR ucOption, LPWORD lpwValue);

/* Win32-style functions */
FT_HANDLE WINAPI FT_W32_CreateFile(LPCTSTR lpszName, DWORD dwAccess, DWORD dwShareMode,
                                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreate,
                                   DWORD dwAttrsAndFlags, HANDLE hTemplate);
BOOL WINAPI FT_W32_CloseHandle(FT_HANDLE ftHandle);
BOOL WINAPI FT_W32_ReadFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize,
                            LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);
BOOL WINAPI FT_W32_WriteFile(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD nBufferSize,
                             LPDWORD lpBytesWritten, LPOVERLAPPED lpOverlapped);
DWORD WINAPI FT_W32_GetLastError(FT_HANDLE ftHandle);
BOOL WINAPI FT_W32_GetOverlappedResult(FT_HANDLE ftHandle, LPOVERLAPPED lpOverlapped,
                                       LPDWORD lpdwBytesTransferred, BOOL bWait);
BOOL WINAPI FT_W32_CancelIo(FT_HANDLE ftHandle);
BOOL WINAPI FT_W32_ClearCommBreak(FT_HANDLE ftHandle);
BOOL WINAPI FT_W32_ClearCommError(FT_HANDLE ftHandle, LPDWORD lpdwErrors, LPFTCOMSTAT lpftComstat);
BOOL WINAPI FT_W32_EscapeCommFunction(FT_HANDLE ftHandle, DWORD dwFunc);
BOOL WINAPI FT_W32_GetCommModemStatus(FT_HANDLE ftHandle, LPDWORD lpdwModemStatus);
BOOL WINAPI FT_W32_GetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb);
BOOL WINAPI FT_W32_GetCommTimeouts(FT_HANDLE ftHandle, FTTIMEOUTS* pTimeouts);
BOOL WINAPI FT_W32_PurgeComm(FT_HANDLE ftHandle, DWORD dwMask);
BOOL WINAPI FT_W32_SetCommBreak(FT_HANDLE ftHandle);
BOOL WINAPI FT_W32_SetCommMask(FT_HANDLE ftHandle, ULONG ulEventMask);
BOOL WINAPI FT_W32_GetCommMask(FT_HANDLE ftHandle, LPDWORD lpdwEventMask);
BOOL WINAPI FT_W32_SetCommState(FT_HANDLE ftHandle, LPFTDCB lpftDcb);
BOOL WINAPI FT_W32_SetCommTimeouts(FT_HANDLE ftHandle, FTTIMEOUTS* pTimeouts);
BOOL WINAPI FT_W32_SetupComm(FT_HANDLE ftHandle, DWORD dwReadBufferSize, DWORD dwWriteBufferSize);
BOOL WINAPI FT_W32_WaitCommEvent(FT_HANDLE ftHandle, PULONG pulEvent, LPOVERLAPPED lpOverlapped);

#ifdef __cplusplus
}
#endif

#endif /* MIREL_FTD2XX_H */
