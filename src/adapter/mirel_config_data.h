// SPDX-License-Identifier: MIT
// MirelConfigData: a device's serial line settings as the host chose them (baud rate, data bits,
// parity, stop bits, flow control with Xon and Xoff, read and write timeouts) and the spacing of
// a write after a read: the earliest tick at which the next write may begin, and the waitable
// timer a write sleeps on until then.
//
// The setters write under the instance's lock. Every setting is also read without the lock by
// other threads (the device methods, the exports), so each field is atomic and read relaxed.
#pragma once
#include <atomic>
#include <cstdint>
#include "runtime/class_support.h"
#include "seam/kernel.h"

struct MirelConfigData {
  ObjectHeader* owner;                   // the header that wraps this record
  std::atomic<uint32_t> baudrate;        // an accepted rate (classic: 0 after a refused one)
  std::atomic<uint8_t> stopBits;         // FTDI stop-bit code: 0 one (classic: always), 2 two
  std::atomic<uint8_t> parity;           // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::atomic<uint8_t> bits;             // word length, 7 or 8
  std::atomic<uint32_t> readTimeout;     // ms; classic: between bytes of a read; full: since it began
  std::atomic<uint32_t> writeTimeout;    // ms
  std::atomic<uint16_t> flowControl;     // 0, 0x0100 RTS/CTS, 0x0200 DTR/DSR, 0x0400 XON/XOFF
  std::atomic<uint8_t> xon;
  std::atomic<uint8_t> xoff;
  std::atomic<uint8_t> readEnable;       // set and read back by MirelDevice_Read
  std::atomic<uint32_t> readEndTime;     // the tick from which the next write may begin
  SysTimer* writeTimer;                  // owned; manual-reset, unnamed
  std::atomic<uint8_t> latencyTimer;     // ms; what the device's latency timer was last set to
};

// The device's latency timer until the host sets another (full D2XX profile).
constexpr uint8_t kDefaultLatencyTimerMs = 16;

// The class "MirelConfigData".
extern const ClassDefinition MirelConfigDataClass;

// A new instance with every field 0 and no timer, or none.
ObjectHeader* MirelConfigData_Create();
// What a device gets at its first listing: MirelConfigData_Create, its own write timer (none
// when the system has none to give; see WaitForWrite) and the defaults. None when memory runs out.
ObjectHeader* MirelConfigData_New();
// The record behind a header of this class, or none.
MirelConfigData* MirelConfigData_FromHeader(ObjectHeader* header);

// ---- Setters: under the lock; ResultOk, or ResultMissing for none ---------------------------
// Stores an accepted rate (300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200) and
// gives ResultOk; stores 0 for any other rate and gives ResultRefused.
Result MirelConfigData_BaudrateSet(MirelConfigData* config, uint32_t rate);
// Stores a rate that a divisor reaches (BaudDivisor_ForRate: 183 to 3,000,000 baud, within 3 %)
// and gives ResultOk; any other rate changes nothing and gives ResultRefused (full profile).
Result MirelConfigData_ReachableRateSet(MirelConfigData* config, uint32_t rate);
Result MirelConfigData_StopBitsSet(MirelConfigData* config);  // always one stop bit (code 0)
// Stores the FTDI stop-bit code as given: 0 one, 2 two (full profile).
Result MirelConfigData_StopBitsCodeSet(MirelConfigData* config, uint8_t code);
Result MirelConfigData_ParitySet(MirelConfigData* config, uint8_t parity);
Result MirelConfigData_BitsSet(MirelConfigData* config, uint8_t bits);
Result MirelConfigData_ReadTimeoutSet(MirelConfigData* config, uint32_t milliseconds);
Result MirelConfigData_WriteTimeoutSet(MirelConfigData* config, uint32_t milliseconds);
Result MirelConfigData_FlowControlSet(MirelConfigData* config, uint16_t flowControl);
Result MirelConfigData_XonSet(MirelConfigData* config, uint8_t character);
Result MirelConfigData_XoffSet(MirelConfigData* config, uint8_t character);
Result MirelConfigData_ReadEnableSet(MirelConfigData* config, uint8_t flag);
Result MirelConfigData_LatencyTimerSet(MirelConfigData* config, uint8_t milliseconds);
// readEndTime := tick + 22000 / rate (the time of two 11-bit characters, whole ms, unsigned
// 32-bit sum). While the stored rate is 0 (a refused rate) there is no gap: readEndTime := tick.
Result MirelConfigData_ReadEndTimeSet(MirelConfigData* config, uint32_t tick);
// The write gap of the stored rate: 22000 / rate whole ms, 0 while the rate is 0 (or for none).
uint32_t MirelConfigData_WriteGapMsGet(const MirelConfigData* config);
// Under the lock for its whole run: 19200 baud, one stop bit, even parity, 8 data bits, timeouts
// 0, no flow control, Xon 0, Xoff 0, read enable 0, latency timer 16 ms. readEndTime and the
// timer are not touched.
void MirelConfigData_ToDefault(MirelConfigData* config);

// ---- Getters: without the lock; 0 for none ---------------------------------------------------
uint32_t MirelConfigData_BaudrateGet(const MirelConfigData* config);
uint8_t MirelConfigData_StopBitsGet(const MirelConfigData* config);
uint8_t MirelConfigData_ParityGet(const MirelConfigData* config);
uint8_t MirelConfigData_BitsGet(const MirelConfigData* config);
uint32_t MirelConfigData_ReadTimeoutGet(const MirelConfigData* config);
uint32_t MirelConfigData_WriteTimeoutGet(const MirelConfigData* config);
uint8_t MirelConfigData_ReadEnableGet(const MirelConfigData* config);
uint8_t MirelConfigData_LatencyTimerGet(const MirelConfigData* config);
uint16_t MirelConfigData_FlowControlGet(const MirelConfigData* config);
uint8_t MirelConfigData_XonGet(const MirelConfigData* config);
uint8_t MirelConfigData_XoffGet(const MirelConfigData* config);
// The FTDI divisor of the stored rate (BaudDivisor_ForRate, baud_divisor.h): the divisor of the
// 3 MHz clock nearest to it, its whole part in bits 0 to 13 and its fraction (0 none, 1 half,
// 2 quarter, 3 eighth) in bits 14 and 15. 0 for a stored rate of 0 or none.
uint16_t MirelConfigData_DivisorGet(const MirelConfigData* config);

// Sleeps on the write timer until readEndTime, as it was when the call began. No wait when the
// remaining time (a signed 32-bit difference to the current tick) is not positive, nor when it is
// longer than any write gap (the last read ended so long ago that the difference wrapped). A timer that
// cannot be set or waited on is reported under "WaitForWrite" and ends the wait; an instance
// without a timer sleeps instead. Nothing for none.
void WaitForWrite(MirelConfigData* config);

// ---- Class operations ------------------------------------------------------------------------
// Under the lock: every field but the owner and the timer becomes 0.
void MirelConfigData_Clean(MirelConfigData* config);
// Clean, close the timer, release the record, lock and header; clears the variable.
void MirelConfigData_Destroy(MirelConfigData** config);
// The header-level steps on the owners, then baud rate, stop bits, parity, data bits, read
// timeout, write timeout, flow control, Xon, Xoff as unsigned numbers: the first difference
// decides (-1 or 1); 0 when all are equal.
int32_t MirelConfigData_Compare(MirelConfigData* a, MirelConfigData* b);
// A new instance with its own timer and the source's settings and readEndTime (copied under the
// source's lock); none for none or when memory runs out.
ObjectHeader* MirelConfigData_Copy(MirelConfigData* config);
