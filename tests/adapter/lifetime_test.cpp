// SPDX-License-Identifier: MIT
// Handlers destroyed while host threads are inside transfers on them (FT_Close on another
// thread, or an unplug on the detection thread), and two reads on one device at the same time.
#include <chrono>
#include <thread>

#include "support/device_fixture.h"
#include "management/lifecycle.h"

namespace {

// Ways the device's handlers are destroyed: the Close method, and the tear-down of an unplug.
enum class Teardown { Close, Removal };

void PrintTo(Teardown teardown, std::ostream* out) { *out << (teardown == Teardown::Close ? "Close" : "Removal"); }

class LifetimeTest : public DeviceFixture, public ::testing::WithParamInterface<Teardown> {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    ASSERT_EQ(MirelDevice_Open(device_), ResultOk);
  }

  void WaitUntilPending(uint8_t endpoint) {
    while (MirelSim_PendingTransfers(id_, endpoint) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Reads on a thread of its own with the read timeout, and destroys the handlers as soon as
  // that read waits on the pipe.
  Result ReadWhileTheHandlersGo(uint32_t timeoutMs, uint32_t* count) {
    MirelConfigData_ReadTimeoutSet(config_, timeoutMs);
    Result result = ResultOk;
    std::thread reader([&] {
      ScopedBuffer destination(100);
      result = MirelDevice_Read(device_, destination.get(), count);
    });
    WaitUntilPending(kIn);
    TearDownHandlers();
    reader.join();
    return result;
  }

  void TearDownHandlers() {
    if (GetParam() == Teardown::Close) {
      EXPECT_EQ(MirelDevice_Close(device_), ResultOk);
    } else {
      ASSERT_EQ(USBDeviceInformation_DeviceStateSet(device_, DeviceState::Open), ResultOk);
      EXPECT_EQ(USBDeviceIO_ChangeDeviceState(device_, DeviceState::Removed), ResultOk);
    }
    EXPECT_EQ(List_CountGet(USBDeviceInformation_ReaderListGet(device_)), 0u);
    EXPECT_EQ(List_CountGet(USBDeviceInformation_WriterListGet(device_)), 0u);
  }
};

TEST_P(LifetimeTest, ABlockedReadReturnsWhenItsReaderIsDestroyed) {
  ASSERT_EQ(MirelSim_StallPipe(id_, kIn, 1), 0);  // reads wait until cancelled
  uint32_t count = 99;
  EXPECT_EQ(ReadWhileTheHandlersGo(60000, &count), ResultNoBytes);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(MirelSim_PendingTransfers(id_, kIn), 0u);
}

TEST_P(LifetimeTest, AReadLoopOnAnIdleDeviceEndsWhenItsReaderIsDestroyed) {
  // The 3 bytes are answered at once; the reads that wait on the pipe come after them.
  DeviceSends(Counting(3));
  uint32_t count = 0;
  EXPECT_EQ(ReadWhileTheHandlersGo(600000, &count), ResultOk);  // would run ten minutes
  EXPECT_EQ(count, 3u);  // the bytes gathered before the end are delivered
}

TEST_P(LifetimeTest, ABlockedWriteReturnsWhenItsWriterIsDestroyed) {
  ASSERT_EQ(MirelSim_StallPipe(id_, kOut, 1), 0);
  Result result = ResultOk;
  uint32_t written = 99;
  std::thread writer([&] {
    const std::vector<uint8_t> bytes = Counting(8);
    result = MirelDevice_Write(device_, bytes.data(), 8, &written);
  });
  WaitUntilPending(kOut);
  TearDownHandlers();
  writer.join();
  EXPECT_EQ(result, ResultShortWrite);
  EXPECT_EQ(written, 0u);
}

INSTANTIATE_TEST_SUITE_P(Teardowns, LifetimeTest, ::testing::Values(Teardown::Close, Teardown::Removal),
                         [](const ::testing::TestParamInfo<Teardown>& info) {
                           return info.param == Teardown::Close ? "Close" : "Removal";
                         });

using ConcurrentReadTest = DeviceFixture;

TEST_F(ConcurrentReadTest, TwoReadsAtOnceEachGetWholeOrderedData) {
  ASSERT_EQ(MirelDevice_Open(device_), ResultOk);
  MirelConfigData_ReadTimeoutSet(config_, 1000);
  constexpr uint32_t kEach = 62 * 500;  // many packets per read, so that the reads could interleave
  const std::vector<uint8_t> stream = Counting(2 * kEach);
  std::vector<uint8_t> got[2];
  std::thread readers[2];
  for (int i = 0; i < 2; ++i) {
    readers[i] = std::thread([&, i] {
      ScopedBuffer destination(kEach);
      uint32_t count = 0;
      EXPECT_EQ(MirelDevice_Read(device_, destination.get(), &count), ResultOk);
      got[i] = destination.Bytes();
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // both reads under way
  DeviceSends(stream);
  for (std::thread& reader : readers) reader.join();

  // Each read holds one half of the stream, in order.
  const std::vector<uint8_t> firstHalf(stream.begin(), stream.begin() + kEach);
  const std::vector<uint8_t> secondHalf(stream.begin() + kEach, stream.end());
  EXPECT_TRUE((got[0] == firstHalf && got[1] == secondHalf) || (got[0] == secondHalf && got[1] == firstHalf));
}

}  // namespace
