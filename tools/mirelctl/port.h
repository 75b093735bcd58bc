// SPDX-License-Identifier: MIT
// One device opened by serial number, closed again when the Port goes.
#pragma once
#include <string>

#include "ftd2xx.h"
#include "options.h"

class Port {
 public:
  Port() = default;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  ~Port() { Close(); }

  // Lists the devices (which gives a device its serial settings the first time) and opens the one
  // with this serial number. Reports and returns false when it fails.
  bool Open(const std::string& serial);
  // Rate, data format, flow control (Xon 0x11, Xoff 0x13) and timeouts, in that order.
  bool Configure(const LineSettings& line);
  // FT_Close when open; reports and returns false when it fails.
  bool Close();
  // Gives up the handle without closing it: closing it is the caller's.
  FT_HANDLE Release();

  FT_HANDLE Handle() const { return handle_; }
  const std::string& Serial() const { return serial_; }

 private:
  FT_HANDLE handle_ = nullptr;
  std::string serial_;
};

// Gives the devices time to come up, then opens the one named on the command line and, when
// asked, sets its line from the options. Reports and returns false when that fails.
bool OpenNamedDevice(const Options& options, bool configure, Port* port);
