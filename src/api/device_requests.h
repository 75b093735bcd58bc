// SPDX-License-Identifier: MIT
// The FTDI vendor requests that the exports send on a device's handle, and how one is sent.
#pragma once
#include "api/export.h"
#include "device/usb_device_information.h"

enum : uint8_t {
  kRequestReset = 0,           // value 0 reset, 1 purge the receive side, 2 purge the transmit side
  kRequestModemControl = 1,    // DTR in bit 0, RTS in bit 1; the lines to change in the high byte
  kRequestFlowControl = 2,
  kRequestBaudDivisor = 3,
  kRequestDataCharacteristics = 4,  // bit 14: break
  kRequestEventChar = 6,       // the character in the low byte, enabled in bit 8
  kRequestErrorChar = 7,
  kRequestLatencyTimer = 9,
  kRequestSetBitMode = 11,     // the mask in the low byte, the mode in the high byte
  kRequestGetBitMode = 12,     // to the host: one byte, the pins
  kRequestReadEeprom = 0x90,   // to the host: the word at the index, low byte first
  kRequestWriteEeprom = 0x91,  // the value to the word at the index
  kRequestEraseEeprom = 0x92,
};

// One vendor request on the record's device handle, through the status mapping: FT_INVALID_ARGS
// without a handle, FT_IO_ERROR when the driver or the device refuses it. The caller holds the
// record's lock, so that the handle cannot be closed in between.
FT_STATUS MirelUsb_SendRequest(USBDeviceInformation* record, uint8_t request, uint16_t value, uint16_t index = 0)
    REQUIRES(record->owner->lock);
// One vendor request with value 0 whose answer comes from the device: as MirelUsb_SendRequest,
// and FT_IO_ERROR also when the answer is not exactly `length` bytes.
FT_STATUS MirelUsb_AskRequest(USBDeviceInformation* record, uint8_t request, uint16_t index, uint8_t* answer,
                              uint16_t length) REQUIRES(record->owner->lock);

// The value of request 4 from the device's stored line settings: data bits in bits 0 to 7,
// parity from bit 8, stop bits from bit 11 (all 0 without a configuration record).
uint16_t MirelUsb_LineValue(USBDeviceInformation* record);
