// SPDX-License-Identifier: MIT
// FTDCB against the device's line. See w32_comm_state.h.
#include "api/w32_comm_state.h"

namespace {

uint16_t FlowOf(const FTDCB& dcb, int* asked) {
  const bool rtsCts = dcb.fOutxCtsFlow != 0 || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
  const bool dtrDsr = dcb.fOutxDsrFlow != 0 || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE;
  const bool xonXoff = dcb.fOutX != 0 || dcb.fInX != 0;
  *asked = int{rtsCts} + int{dtrDsr} + int{xonXoff};
  return rtsCts ? FT_FLOW_RTS_CTS : dtrDsr ? FT_FLOW_DTR_DSR : xonXoff ? FT_FLOW_XON_XOFF : FT_FLOW_NONE;
}

}  // namespace

bool W32CommState_ToLine(const FTDCB& dcb, W32Line* line) {
  int flows = 0;
  const uint16_t flow = FlowOf(dcb, &flows);
  if (dcb.BaudRate == 0 || dcb.Parity > FT_PARITY_SPACE || dcb.StopBits == ONE5STOPBITS ||
      dcb.fRtsControl == RTS_CONTROL_TOGGLE || flows > 1 ||
      (flow == FT_FLOW_XON_XOFF && dcb.XonChar == dcb.XoffChar) || dcb.fDsrSensitivity != 0 || dcb.fNull != 0) {
    return false;
  }
  W32Line next{};
  next.baudRate = dcb.BaudRate;
  next.wordLength = dcb.ByteSize;
  next.parity = dcb.Parity;
  next.stopBits = dcb.StopBits;
  next.flowControl = flow;
  next.xon = static_cast<uint8_t>(dcb.XonChar);
  next.xoff = static_cast<uint8_t>(dcb.XoffChar);
  next.dtr = dcb.fDtrControl == DTR_CONTROL_ENABLE;
  next.rts = dcb.fRtsControl == RTS_CONTROL_ENABLE;
  next.eventChar = static_cast<uint8_t>(dcb.EvtChar);
  next.errorChar = static_cast<uint8_t>(dcb.ErrorChar);
  next.errorCharOn = dcb.fErrorChar != 0;
  next.abortOnError = dcb.fAbortOnError != 0;
  next.xonLimit = dcb.XonLim;
  next.xoffLimit = dcb.XoffLim;
  next.txContinueOnXoff = dcb.fTXContinueOnXoff != 0;
  next.eofChar = static_cast<uint8_t>(dcb.EofChar);
  *line = next;
  return true;
}

FTDCB W32CommState_FromLine(const W32Line& line) {
  FTDCB dcb{};
  dcb.DCBlength = sizeof(FTDCB);
  dcb.BaudRate = line.baudRate;
  dcb.fBinary = 1;
  dcb.fParity = line.parity != FT_PARITY_NONE;
  const bool rtsCts = line.flowControl == FT_FLOW_RTS_CTS;
  const bool dtrDsr = line.flowControl == FT_FLOW_DTR_DSR;
  const bool xonXoff = line.flowControl == FT_FLOW_XON_XOFF;
  dcb.fOutxCtsFlow = rtsCts;
  dcb.fOutxDsrFlow = dtrDsr;
  dcb.fDtrControl = dtrDsr ? DTR_CONTROL_HANDSHAKE : line.dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  dcb.fRtsControl = rtsCts ? RTS_CONTROL_HANDSHAKE : line.rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  dcb.fTXContinueOnXoff = line.txContinueOnXoff;
  dcb.fOutX = xonXoff;
  dcb.fInX = xonXoff;
  dcb.fErrorChar = line.errorCharOn;
  dcb.fAbortOnError = line.abortOnError;
  dcb.XonLim = line.xonLimit;
  dcb.XoffLim = line.xoffLimit;
  dcb.ByteSize = line.wordLength;
  dcb.Parity = line.parity;
  dcb.StopBits = line.stopBits;
  dcb.XonChar = static_cast<char>(line.xon);
  dcb.XoffChar = static_cast<char>(line.xoff);
  dcb.ErrorChar = static_cast<char>(line.errorChar);
  dcb.EofChar = static_cast<char>(line.eofChar);
  dcb.EvtChar = static_cast<char>(line.eventChar);
  return dcb;
}
