// SPDX-License-Identifier: MIT
#include "port.h"

#include <vector>

#include "device_access.h"
#include "device_list.h"
#include "library.h"
#include "status.h"

namespace {

constexpr UCHAR kXon = 0x11;
constexpr UCHAR kXoff = 0x13;

}  // namespace

bool Port::Open(const std::string& serial) {
  Close();
  std::vector<ListedDevice> devices;
  const FT_STATUS listed = ReadDeviceList(&devices);
  if (listed != FT_OK) return Failed("listing the devices", listed);
  FT_HANDLE handle = nullptr;
  const FT_STATUS status = D2xx().FT_OpenEx(const_cast<char*>(serial.c_str()), FT_OPEN_BY_SERIAL_NUMBER, &handle);
  if (status != FT_OK || handle == nullptr) {
    const std::string hint = IsListed(devices, serial)
                                 ? "the device is listed but could not be opened"
                                 : "no ready device has serial number " + serial + " (see mirelctl list)";
    Failed("FT_OpenEx(\"" + serial + "\", FT_OPEN_BY_SERIAL_NUMBER)", status, hint);
    ExplainBlockedDevices();
    return false;
  }
  handle_ = handle;
  serial_ = serial;
  return true;
}

bool Port::Configure(const LineSettings& line) {
  if (!Succeeded(D2xx().FT_SetBaudRate(handle_, line.baud), "FT_SetBaudRate(" + std::to_string(line.baud) + ")")) {
    return false;
  }
  return Succeeded(D2xx().FT_SetDataCharacteristics(handle_, line.wordLength, line.stopBits, line.parity),
                   "FT_SetDataCharacteristics") &&
         Succeeded(D2xx().FT_SetFlowControl(handle_, line.flow, kXon, kXoff), "FT_SetFlowControl") &&
         Succeeded(D2xx().FT_SetTimeouts(handle_, line.timeoutMs, line.timeoutMs), "FT_SetTimeouts");
}

bool Port::Close() {
  if (handle_ == nullptr) return true;
  const FT_STATUS status = D2xx().FT_Close(handle_);
  handle_ = nullptr;
  return Succeeded(status, "FT_Close(" + serial_ + ")");
}

FT_HANDLE Port::Release() {
  const FT_HANDLE handle = handle_;
  handle_ = nullptr;
  return handle;
}

bool OpenNamedDevice(const Options& options, bool configure, Port* port) {
  const FT_STATUS settled = SettleDeviceList(options.settleMs);
  if (settled != FT_OK) return Failed("FT_CreateDeviceInfoList", settled);
  return port->Open(options.serial) && (!configure || port->Configure(options.line));
}
