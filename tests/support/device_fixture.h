// SPDX-License-Identifier: MIT
// The white-box tests on a device record of the simulated bus (sim_device_record.h):
// SimDeviceTest on a record initialised with the device's path, which the tests open (or leave
// without a handle) themselves; DeviceFixture on an open record, with handlers of the test's own
// (made with NewHandler, destroyed at the end).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "containers/buffer.h"
#include "containers/list.h"
#include "runtime/diagnostics_settings.h"
#include "seam/driver_port.h"
#include "support/sim_bus_test.h"
#include "support/sim_device_record.h"
#include "usbio/io_handler.h"

using simdevices::Counting;

class SimDeviceTest : public SimBusTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SimDeviceRecord_Init("SERIAL1", &record_));
    id_ = record_.id;
    path_ = PathOf(id_);
    device_ = record_.device;
  }

  void TearDown() override {
    USBDeviceInformation_Destroy(&device_);
    Definitions_ErrorBoxEnabledSet(0);
    Definitions_TraceEnabledSet(0);
  }

  // The control codes the device received from the given position of its log on.
  std::vector<uint32_t> ControlLogFrom(uint32_t position) const {
    const std::vector<uint32_t> codes = ControlLog(id_);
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

  SimDeviceRecord record_;
  int id_ = 0;
  std::string path_;
  std::string tracePath_;
  USBDeviceInformation* device_ = nullptr;
};

class DeviceFixture : public SimBusTest {
 protected:
  static constexpr uint8_t kIn = simdevices::kInPipe;
  static constexpr uint8_t kOut = simdevices::kOutPipe;
  static constexpr uint32_t kPacketSize = simdevices::kPacketSize;

  void SetUp() override {
    ASSERT_TRUE(SimDeviceRecord_Open("PIPES001", &record_));
    id_ = record_.id;
    device_ = record_.device;
    config_ = record_.config;
  }

  void TearDown() override {
    for (ObjectHeader*& handler : handlers_) IOHandler_Destroy(&handler);
    SimDeviceRecord_Close(&record_);
  }

  SysHandle Handle() const { return USBDeviceInformation_UsbHandleGet(device_); }

  // A handler of its own on a pipe of the configured device, with the given transfer size.
  IOHandler* NewHandler(uint8_t endpoint, uint32_t transferSize) {
    ConfigurationRequest request{};
    request.word1 = 1;
    request.transferSize = 4096;
    EXPECT_EQ(USBDeviceIO_SetConfiguration(Handle(), &request), ResultOk);
    const bool in = (endpoint & 0x80) != 0;
    SysHandle pipe = USBDeviceIO_EndpointHandle(device_, endpoint, in ? SYS_ACCESS_READ : SYS_ACCESS_WRITE,
                                                in ? SYS_SHARE_READ : SYS_SHARE_WRITE);
    EXPECT_NE(pipe, nullptr);
    handlers_.push_back(IOHandler_New(pipe, transferSize, in ? "test reader" : "test writer"));
    IOHandler* handler = IOHandler_FromHeader(handlers_.back());
    IOHandler_PacketSizeSet(handler, kPacketSize);  // as the device's pipes have it
    return handler;
  }

  // The device sends these bytes (62 data bytes per packet).
  void DeviceSends(const std::vector<uint8_t>& bytes) { SimBusTest::DeviceSends(id_, bytes); }

  std::vector<uint8_t> DeviceReceived() { return simdevices::TakeReceived(id_); }

  SimDeviceRecord record_;
  int id_ = 0;
  USBDeviceInformation* device_ = nullptr;
  MirelConfigData* config_ = nullptr;
  std::vector<ObjectHeader*> handlers_;
};

// An owned Buffer of the given capacity, destroyed with the scope.
class ScopedBuffer {
 public:
  explicit ScopedBuffer(uint32_t capacity) : buffer_(Access_RecordOf<Buffer>(Buffer_Create(), BufferClass)) {
    Buffer_Init(buffer_, capacity);
  }
  ~ScopedBuffer() { Buffer_Destroy(&buffer_); }
  ScopedBuffer(const ScopedBuffer&) = delete;
  ScopedBuffer& operator=(const ScopedBuffer&) = delete;

  Buffer* get() const { return buffer_; }
  std::vector<uint8_t> Bytes() const {
    uint8_t* block = nullptr;
    uint32_t length = 0;
    Buffer_Get(buffer_, &block, &length);
    std::vector<uint8_t> bytes(block, block + length);
    std::free(block);
    return bytes;
  }

 private:
  Buffer* buffer_;
};
