// SPDX-License-Identifier: MIT
// Linked instead of the library's init_hook.cpp: libusb_init is taken to fail, as in a container
// without USB.
#include "libusb/usb_context.h"

namespace mirelusb {
bool UsbInitShouldFail() { return true; }
}  // namespace mirelusb
