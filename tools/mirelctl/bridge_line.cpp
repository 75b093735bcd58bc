// SPDX-License-Identifier: MIT
#include "bridge_line.h"

#include "library.h"
#include "status.h"

namespace {

// Only these two statuses let ChangeLine keep the old rate or format and go on; it returns other
// failures to its caller.
bool IsRefusal(FT_STATUS status) { return status == FT_INVALID_BAUD_RATE || status == FT_INVALID_PARAMETER; }

FT_STATUS SetFormat(FT_HANDLE handle, const LineSettings& line) {
  return D2xx().FT_SetDataCharacteristics(handle, line.wordLength, line.stopBits, line.parity);
}

}  // namespace

// Starts from a copy of `running`, so word length, parity and timeouts pass through and ChangeLine
// finds no difference in them.
BridgeLine LineFromTerminal(const TerminalAttributes& terminal, const BridgeLine& running) {
  BridgeLine wanted = running;
  wanted.hangUp = terminal.baud == 0;
  // At B0 the old rate stays: a line at 9600 gives baud 9600 with hangUp set, so ChangeLine does
  // not send a rate of 0.
  if (!wanted.hangUp) wanted.line.baud = terminal.baud;
  wanted.line.stopBits = terminal.twoStopBits ? FT_STOP_BITS_2 : FT_STOP_BITS_1;
  wanted.line.flow = terminal.rtsCts ? FT_FLOW_RTS_CTS : terminal.xonXoff ? FT_FLOW_XON_XOFF : FT_FLOW_NONE;
  wanted.xon = terminal.start;
  wanted.xoff = terminal.stop;
  return wanted;
}

TerminalAttributes TerminalFromLine(const BridgeLine& line) {
  TerminalAttributes terminal;
  terminal.baud = line.line.baud;
  terminal.twoStopBits = line.line.stopBits == FT_STOP_BITS_2;
  terminal.rtsCts = line.line.flow == FT_FLOW_RTS_CTS;
  terminal.xonXoff = line.line.flow == FT_FLOW_XON_XOFF;
  terminal.start = line.xon;
  terminal.stop = line.xoff;
  return terminal;
}

std::string DescribeBridgeLine(const BridgeLine& line) {
  return std::to_string(line.line.baud) + " baud, " + DescribeFormat(line.line) + ", " + DescribeFlow(line.line.flow);
}

// Each part enters *running only after its call succeeds, so on an early return *running still
// tells what was set. A refused rate does not stop the format and flow control from being tried.
FT_STATUS ChangeLine(FT_HANDLE handle, const BridgeLine& wanted, BridgeLine* running, bool* refused) {
  *refused = false;
  if (wanted.line.baud != running->line.baud) {
    const FT_STATUS status = D2xx().FT_SetBaudRate(handle, wanted.line.baud);
    if (status == FT_OK) {
      running->line.baud = wanted.line.baud;
    } else if (IsRefusal(status)) {
      *refused = true;
      Failed("the terminal asked for " + std::to_string(wanted.line.baud) + " baud: FT_SetBaudRate", status,
             "the line stays at " + std::to_string(running->line.baud) + " baud");
      // The library forgets its rate when it refuses one; the device still runs the old one.
      const FT_STATUS again = D2xx().FT_SetBaudRate(handle, running->line.baud);
      // Without its old rate the line cannot go on, so here even a refusal status is returned as a
      // failure.
      if (again != FT_OK) return again;
    } else {
      return status;
    }
  }
  if (wanted.line.stopBits != running->line.stopBits || wanted.line.wordLength != running->line.wordLength ||
      wanted.line.parity != running->line.parity) {
    // One call carries all three values, so a change of stop bits alone sends the word length and
    // parity too, and a refusal keeps all three.
    const FT_STATUS status = SetFormat(handle, wanted.line);
    if (status == FT_OK) {
      running->line.wordLength = wanted.line.wordLength;
      running->line.parity = wanted.line.parity;
      running->line.stopBits = wanted.line.stopBits;
    } else if (IsRefusal(status)) {
      *refused = true;
      Failed("the terminal asked for " + DescribeFormat(wanted.line) + ": FT_SetDataCharacteristics", status,
             "the line stays at " + DescribeFormat(running->line));
    } else {
      return status;
    }
  }
  // A new XON or XOFF character alone is enough to send the flow control again.
  if (wanted.line.flow != running->line.flow || wanted.xon != running->xon || wanted.xoff != running->xoff) {
    const FT_STATUS status = D2xx().FT_SetFlowControl(handle, wanted.line.flow, wanted.xon, wanted.xoff);
    if (status != FT_OK) return status;
    running->line.flow = wanted.line.flow;
    running->xon = wanted.xon;
    running->xoff = wanted.xoff;
  }
  // Only recorded here; the modem lines themselves are driven through SetModemLines.
  running->hangUp = wanted.hangUp;
  return FT_OK;
}

// Baud 0 gives false even while a program holds the terminal. At 9600 with no holder, HUPCL on
// gives false and HUPCL off gives true.
bool ModemLinesRaised(bool terminalHeld, const TerminalAttributes& terminal) {
  return terminal.baud != 0 && (terminalHeld || !terminal.hangUpOnClose);
}

FT_STATUS SetModemLines(FT_HANDLE handle, bool raised) {
  const FT_STATUS dtr = raised ? D2xx().FT_SetDtr(handle) : D2xx().FT_ClrDtr(handle);
  // When the DTR call fails, RTS is left as it was.
  if (dtr != FT_OK) return dtr;
  return raised ? D2xx().FT_SetRts(handle) : D2xx().FT_ClrRts(handle);
}
