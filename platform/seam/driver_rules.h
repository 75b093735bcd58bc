// SPDX-License-Identifier: MIT
// The backends' side of driver_ioctl.h: how a backend that interprets the control codes itself
// (platform/libusb/usb_driver_port.cpp, platform/sim/sim_control.cpp) answers them. Each has a
// table of rules, one per code, and answers a request by its code's rule once the request's shape
// is checked (DriverRequestFits); a code without a rule, or a request of another shape, is refused
// with SYS_ERROR_INVALID_PARAMETER. The core never includes this header.
#pragma once
#include <cstring>

#include "seam/driver_ioctl.h"

// The answer to one code: Answer is the backend's own function type.
template <typename Answer>
struct DriverRule {
  uint32_t code;
  Answer answer;
};

// The rule of a code in a backend's table; null for a code that the table does not answer.
template <typename Answer, decltype(sizeof 0) N>
const DriverRule<Answer>* DriverRule_Find(const DriverRule<Answer> (&rules)[N], uint32_t code) {
  for (const DriverRule<Answer>& rule : rules)
    if (rule.code == code) return &rule;
  return nullptr;
}

// A copy of the packed input record of a request whose shape was checked. Request is the
// backend's own record of the call, with its `input`, `output` and `returned` fields.
template <typename Record, typename Request>
Record DriverRule_InputRecord(const Request& request) {
  Record record;
  std::memcpy(&record, request.input, sizeof record);
  return record;
}

// Answers with a packed record: copied to the request's output, whose size the shape check
// made room for, and counted as returned. Gives 0, the answer of a request that succeeded.
template <typename Record, typename Request>
uint32_t DriverRule_Output(Request& request, const Record& record) {
  std::memcpy(request.output, &record, sizeof record);
  request.returned = sizeof record;
  return 0;
}

// How long a transfer waits: the driver's request timeout (DeviceParameters) and a read's own
// bound (Sys_DriverRead's waitMs), whichever is shorter; 0 stands for no bound.
constexpr uint32_t DriverRule_TransferWaitMs(uint32_t requestTimeoutMs, uint32_t waitMs) {
  return requestTimeoutMs == 0 ? waitMs : (waitMs == 0 || requestTimeoutMs < waitMs ? requestTimeoutMs : waitMs);
}
