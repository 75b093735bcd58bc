// An open device record on the simulated bus, built directly (no lifecycle): a sim device, a
// record initialised with its path, the device handle open, the device acquired and given a
// configuration record with its defaults. Handlers made with NewHandler are destroyed at the end.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "adapter/mirel_config_data.h"
#include "adapter/mirel_device.h"
#include "containers/buffer.h"
#include "containers/list.h"
#include "device/usb_device_information.h"
#include "mirelsim.h"
#include "seam/driver_port.h"
#include "usbio/driver_control.h"
#include "usbio/io_handler.h"

class DeviceFixture : public ::testing::Test {
 protected:
  static constexpr uint8_t kIn = 0x81;
  static constexpr uint8_t kOut = 0x02;

  void SetUp() override {
    id_ = MirelSim_AddDevice(0x0403, 0x8C70, "PIPES001");
    ASSERT_GT(id_, 0);
    char path[256] = {};
    ASSERT_GT(MirelSim_InterfacePath(id_, path, sizeof path), 0u);
    device_ = USBDeviceInformation_FromHeader(USBDeviceInformation_Create());
    ASSERT_NE(device_, nullptr);
    ASSERT_EQ(USBDeviceInformation_Init(device_, path, nullptr, nullptr), ResultOk);
    ASSERT_EQ(USBDeviceIO_OpenDevice(device_), ResultOk);
    uint32_t returned = 0;
    ASSERT_EQ(USBDeviceIO_IOCTL(Handle(), IoctlAcquire, nullptr, 0, nullptr, 0, &returned), ResultOk);
    ObjectHeader* settings = MirelConfigData_New();
    config_ = MirelConfigData_FromHeader(settings);
    ASSERT_NE(config_, nullptr);
    ASSERT_EQ(USBDeviceInformation_SpecialDevSettingSet(device_, settings), ResultOk);
  }

  void TearDown() override {
    for (ObjectHeader*& handler : handlers_) IOHandler_Destroy(&handler);
    MirelDevice_Close(device_);
    USBDeviceInformation_Destroy(&device_);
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
    return IOHandler_FromHeader(handlers_.back());
  }

  // The device sends these bytes (one sim call: packets of at most 62 bytes).
  void DeviceSends(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(MirelSim_Send(id_, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  }

  std::vector<uint8_t> DeviceReceived() {
    std::vector<uint8_t> bytes(MirelSim_Received(id_, nullptr, 0));
    bytes.resize(MirelSim_Received(id_, bytes.data(), static_cast<uint32_t>(bytes.size())));
    return bytes;
  }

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
