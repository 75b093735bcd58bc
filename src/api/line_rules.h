// SPDX-License-Identifier: MIT
// The values the line-setting calls take, in one place: for the D2XX setters
// (line_setting_exports.cpp), and for FT_W32_SetCommState, which checks a whole line state before
// it sends anything.
#pragma once
#include "adapter/baud_divisor.h"
#include "api/profile.h"

// The rates the full profile's FT_SetBaudRate takes (MirelConfigData_ReachableRateSet): those a
// divisor reaches within 3 %.
inline bool LineRules_ReachableRate(uint32_t rate) {
  BaudDivisor divisor;
  return BaudDivisor_ForRate(rate, &divisor) == ResultOk;
}
// FT_SetDataCharacteristics.
inline bool LineRules_WordLength(UCHAR bits) { return bits == FT_BITS_7 || bits == FT_BITS_8; }
inline bool LineRules_Parity(UCHAR parity) { return parity <= FT_PARITY_SPACE; }
// The classic set does not examine the stop bits (the device always runs one); the full profile
// takes one or two.
inline bool LineRules_StopBits(const CallRules& rules, UCHAR stopBits) {
  return !rules.twoStopBits || stopBits == FT_STOP_BITS_1 || stopBits == FT_STOP_BITS_2;
}
// FT_SetFlowControl.
inline bool LineRules_FlowControl(USHORT code) {
  return code == FT_FLOW_NONE || code == FT_FLOW_RTS_CTS || code == FT_FLOW_DTR_DSR || code == FT_FLOW_XON_XOFF;
}
