// A device record on one simulated device: the record is initialised with the device's
// interface path; the tests open it (or leave it without a handle) themselves.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/usb_device_information.h"
#include "mirelsim.h"
#include "runtime/diagnostics_settings.h"

class SimDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = MirelSim_AddDevice(0x0403, 0x8C70, "SERIAL1");
    ASSERT_GT(id_, 0);
    char path[512];
    ASSERT_GT(MirelSim_InterfacePath(id_, path, sizeof path), 0u);
    path_ = path;
    ObjectHeader* header = USBDeviceInformation_Create();
    ASSERT_NE(header, nullptr);
    device_ = static_cast<USBDeviceInformation*>(header->instance);
    ASSERT_EQ(USBDeviceInformation_Init(device_, path, nullptr, nullptr), ResultOk);
  }

  void TearDown() override {
    USBDeviceInformation_Destroy(&device_);
    Definitions_ErrorBoxEnabledSet(0);
    Definitions_TraceEnabledSet(0);
  }

  // The control codes the device received from the given position of its log on.
  std::vector<uint32_t> ControlLogFrom(uint32_t position) const {
    std::vector<uint32_t> codes(MirelSim_ControlLog(id_, nullptr, 0));
    MirelSim_ControlLog(id_, codes.data(), static_cast<uint32_t>(codes.size()));
    return std::vector<uint32_t>(codes.begin() + std::min<size_t>(position, codes.size()), codes.end());
  }
  uint32_t ControlLogSize() const { return MirelSim_ControlLog(id_, nullptr, 0); }

  // Traces failed driver requests (level 7) to a fresh file; TraceText reads it back.
  void TraceToFile() {
    tracePath_ = ::testing::TempDir() + "usbio_trace_" + std::to_string(id_) + ".log";
    std::remove(tracePath_.c_str());
    Definitions_TraceFileNameSet(tracePath_.c_str());
    Definitions_TraceLevelSet(7);
    Definitions_TraceEnabledSet(1);
  }
  std::string TraceText() const {
    std::ifstream file(tracePath_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  int id_ = 0;
  std::string path_;
  std::string tracePath_;
  USBDeviceInformation* device_ = nullptr;
};
