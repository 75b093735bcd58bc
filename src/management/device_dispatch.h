// SPDX-License-Identifier: MIT
// The dispatch between the line-setting exports and a device's own methods: each operation
// reaches its slot of the device's DeviceMethods table only while the device is open for the host.
#pragma once
#include <cstdint>
#include "runtime/results.h"

struct USBDeviceInformation;

// DeviceMethods.SetTimeouts with the same arguments. ResultMissing when the record is missing,
// the device is not DeviceState::Open or the slot is empty; otherwise the method's result.
Result USBDeviceIO_SetTimeouts(USBDeviceInformation* record, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
