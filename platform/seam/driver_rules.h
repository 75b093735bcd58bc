// The backends' side of driver_ioctl.h: how a backend that interprets the control codes itself
// (platform/libusb/usb_driver_port.cpp, platform/sim/sim_control.cpp) answers them. Each has a
// table of rules, one per code, and answers a request by its code's rule once the request's shape
// is checked (DriverRequestFits); a code without a rule, or a request of another shape, is refused
// with SYS_ERROR_INVALID_PARAMETER. The core never includes this header.
#pragma once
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
