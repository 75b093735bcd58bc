// SPDX-License-Identifier: MIT
// The device's serial line as `mirelctl bridge` runs it: what the terminal's attributes ask of
// it, and setting that on the device through the D2XX calls, keeping what the device refuses.
#pragma once
#include <string>

#include "bridge_terminal.h"
#include "ftd2xx.h"
#include "options.h"

struct BridgeLine {
  // Rate, stop bits and flow control follow the terminal; data bits and parity come from the
  // command line (a pseudo-terminal carries neither). The timeouts stay 0: a write waits as long
  // as the line needs, and reads take only what is queued.
  LineSettings line;
  UCHAR xon = 0x11;
  UCHAR xoff = 0x13;
  bool hangUp = false;  // the terminal is at B0: the modem lines drop, the rate stays
};

// What the terminal's attributes ask of the line; data bits and parity are those of `running`.
// RTS/CTS wins over XON/XOFF when a program sets both, since the device runs one at a time.
BridgeLine LineFromTerminal(const TerminalAttributes& terminal, const BridgeLine& running);
// The attributes a new terminal starts with, so that it shows the line's settings.
TerminalAttributes TerminalFromLine(const BridgeLine& line);
// "9600 baud, 7E1, RTS/CTS flow control".
std::string DescribeBridgeLine(const BridgeLine& line);

// Sets on the device each part of `wanted` that differs from *running (rate, data format, flow
// control) and updates *running. A rate or format the device refuses is reported on standard
// error and keeps its running value; *refused says whether that happened. FT_OK unless a call
// failed otherwise (its status: the device may have left).
FT_STATUS ChangeLine(FT_HANDLE handle, const BridgeLine& wanted, BridgeLine* running, bool* refused);

// DTR and RTS together, raised or dropped, as a serial port's driver drives them: raised while a
// program holds the terminal open (always, when the terminal's HUPCL is off), dropped at B0.
bool ModemLinesRaised(bool terminalHeld, const TerminalAttributes& terminal);
FT_STATUS SetModemLines(FT_HANDLE handle, bool raised);
