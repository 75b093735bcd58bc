// A test on an open device record of the simulated bus (sim_device_record.h). Handlers made with
// NewHandler are destroyed at the end.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "containers/buffer.h"
#include "containers/list.h"
#include "support/sim_device_record.h"
#include "seam/driver_port.h"
#include "usbio/io_handler.h"

class DeviceFixture : public ::testing::Test {
 protected:
  static constexpr uint8_t kIn = 0x81;
  static constexpr uint8_t kOut = 0x02;
  static constexpr uint32_t kPacketSize = 64;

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
  void DeviceSends(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(MirelSim_Send(id_, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  }

  std::vector<uint8_t> DeviceReceived() {
    std::vector<uint8_t> bytes(MirelSim_Received(id_, nullptr, 0));
    bytes.resize(MirelSim_Received(id_, bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
  }

  SimDeviceRecord record_;
  int id_ = 0;
  USBDeviceInformation* device_ = nullptr;
  MirelConfigData* config_ = nullptr;
  std::vector<ObjectHeader*> handlers_;
};

// Counting bytes 0, 1, 2, ... of the given length, starting at `first`.
inline std::vector<uint8_t> Counting(uint32_t length, uint8_t first = 0) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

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
