// SPDX-License-Identifier: MIT
// The library's side of the link seam in usb_context.h: libusb is always initialised.
#include "libusb/usb_context.h"

namespace mirelusb {
bool UsbInitShouldFail() { return false; }
}  // namespace mirelusb
