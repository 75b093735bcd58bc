// SPDX-License-Identifier: MIT
// The line state of FT_W32_GetCommState and FT_W32_SetCommState: an FTDCB, shaped like the
// Windows serial API's DCB, against what the device runs. What the device runs is one flow
// control at a time (RTS/CTS, DTR/DSR or XON/XOFF, each in both directions), DTR and RTS as plain
// lines where they are not its handshake lines, an event and an error character; the rest of a
// DCB that the library keeps without using it (the Xon and Xoff limits, "transmit continues on
// Xoff", the end-of-file character) comes back as it was set.
#pragma once
#include <cstdint>
#include "ftd2xx.h"

struct W32Line {
  uint32_t baudRate;
  uint8_t wordLength;    // FT_BITS_7, FT_BITS_8 (not checked here)
  uint8_t parity;        // FT_PARITY_NONE to FT_PARITY_SPACE
  uint8_t stopBits;      // FT_STOP_BITS_1, FT_STOP_BITS_2 (not checked here)
  uint16_t flowControl;  // FT_FLOW_NONE, FT_FLOW_RTS_CTS, FT_FLOW_DTR_DSR, FT_FLOW_XON_XOFF
  uint8_t xon;
  uint8_t xoff;
  bool dtr;              // the level of DTR, where it is not the handshake line
  bool rts;              // the level of RTS, where it is not the handshake line
  uint8_t eventChar;     // what EV_RXFLAG looks for
  uint8_t errorChar;     // what the device puts in place of a byte with a parity error...
  bool errorCharOn;      // ...when this is set
  bool abortOnError;     // a line error ends reads and writes until FT_W32_ClearCommError
  // Kept as set, not used.
  uint16_t xonLimit;
  uint16_t xoffLimit;
  bool txContinueOnXoff;
  uint8_t eofChar;
};

// The line a DCB asks for; false (and *line as it was) for what the device cannot run whatever
// its values: a baud rate of 0, a parity above FT_PARITY_SPACE, one and a half stop bits, RTS
// toggled while sending, more than one flow control, XON/XOFF with the same Xon and Xoff
// characters, bytes ignored while DSR is low (fDsrSensitivity) or NUL bytes dropped (fNull).
// fOutxCtsFlow or RTS_CONTROL_HANDSHAKE ask for RTS/CTS, fOutxDsrFlow or DTR_CONTROL_HANDSHAKE
// for DTR/DSR, fOutX or fInX for XON/XOFF. The word length and the stop bits are the D2XX
// calls' to check, as the rate is.
bool W32CommState_ToLine(const FTDCB& dcb, W32Line* line);

// The DCB of a line: DCBlength sizeof(FTDCB), fBinary set, fParity set with any parity, a flow
// control's flags in both directions and its handshake lines, the plain lines' levels as
// DTR_CONTROL_ENABLE or _DISABLE (RTS alike), the rest as the line holds it.
FTDCB W32CommState_FromLine(const W32Line& line);
