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

// The rates a host asks for most; the library is asked which of them it takes.
constexpr ULONG kUsualRates[] = {300,    600,    1200,   2400,   4800,    9600,    14400,   19200,   38400,
                                 57600,  115200, 230400, 460800, 921600,  1000000, 2000000, 3000000};

// What the library takes, asked of it on the open device after it refused a rate: the usual
// rates it takes and, when it takes rates below the lowest of them, the lowest rate it takes
// (found by halving, for the rates below are taken or refused as a range). Each rate it takes
// goes to the device, whose line the failing command leaves anyway.
std::string DescribeAcceptedRates(FT_HANDLE handle) {
  const auto takes = [handle](ULONG rate) { return D2xx().FT_SetBaudRate(handle, rate) == FT_OK; };
  std::string usual;
  ULONG lowest = 0;
  for (ULONG rate : kUsualRates) {
    if (!takes(rate)) continue;
    usual += (usual.empty() ? "" : ", ") + std::to_string(rate);
    if (lowest == 0) lowest = rate;
  }
  if (usual.empty()) return "";
  std::string text = "the library takes " + usual + " baud";
  if (lowest > 1 && takes(lowest - 1)) {
    ULONG refused = 0, taken = lowest - 1;  // the lowest rate taken lies in (refused, taken]
    while (taken - refused > 1) {
      const ULONG middle = refused + (taken - refused) / 2;
      (takes(middle) ? taken : refused) = middle;
    }
    text += ", and rates down to " + std::to_string(taken) + " baud";
  }
  return text;
}

}  // namespace

bool Port::Open(const std::string& serial) {
  // Releases a device that this Port still holds, since its handle is overwritten below.
  Close();
  std::vector<ListedDevice> devices;
  const FT_STATUS listed = ReadDeviceList(&devices);
  if (listed != FT_OK) return Failed("listing the devices", listed);
  FT_HANDLE handle = nullptr;
  const FT_STATUS status = D2xx().FT_OpenEx(const_cast<char*>(serial.c_str()), FT_OPEN_BY_SERIAL_NUMBER, &handle);
  if (status != FT_OK || handle == nullptr) {
    // The list read before the attempt tells a device that is present but refused from a serial
    // number that is not there.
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
  const FT_STATUS rate = D2xx().FT_SetBaudRate(handle_, line.baud);
  if (rate != FT_OK) {
    return Failed("FT_SetBaudRate(" + std::to_string(line.baud) + ")", rate,
                  rate == FT_INVALID_BAUD_RATE ? DescribeAcceptedRates(handle_) : "");
  }
  return Succeeded(D2xx().FT_SetDataCharacteristics(handle_, line.wordLength, line.stopBits, line.parity),
                   "FT_SetDataCharacteristics") &&
         Succeeded(D2xx().FT_SetFlowControl(handle_, line.flow, kXon, kXoff), "FT_SetFlowControl") &&
         Succeeded(D2xx().FT_SetTimeouts(handle_, line.timeoutMs, line.timeoutMs), "FT_SetTimeouts");
}

bool Port::Close() {
  if (handle_ == nullptr) return true;
  const FT_STATUS status = D2xx().FT_Close(handle_);
  // Cleared even when FT_Close failed, so the destructor does not close the same handle a second
  // time.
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
