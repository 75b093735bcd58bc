// SPDX-License-Identifier: MIT
// A host program ported from the Windows serial API (support/w32_serial_host.h) against a
// device in loopback: a stream through its overlapped reader and writer, its purge and close,
// and the device unplugged under its pending WaitCommEvent and under its pending overlapped
// ReadFile. The same cases run on Linux and, as Windows programs under Wine, on MirelUsb-sim.dll
// and on the native MirelUsb.dll behind the emulated driver; there all cases share one process,
// so each has a device of its own.
#include "support/w32_serial_host.h"

#include "support/exports_fixture.h"

namespace {

class W32SerialHostTest : public FullProfileTest {
 protected:
  // A device in loopback, ready to be opened.
  int PlugLoopbackDevice(const char* serial) {
    const int id = AddDevice(serial);
    EXPECT_EQ(MirelSim_SetLoopback(id, 1), 0);
    CreateList();
    return id;
  }

  W32SerialHost host_;
};

}  // namespace

TEST_F(W32SerialHostTest, StreamsThroughItsReaderAndWriter) {
  PlugLoopbackDevice("W32HOST1");
  ASSERT_TRUE(host_.Open("W32HOST1", 115200, W32SerialHost::Reading::OnEvents)) << host_.Failure();
  host_.StartReader();
  const std::vector<uint8_t> bytes = Counting(32768, 3);
  ASSERT_TRUE(host_.Write(bytes, 1000)) << host_.Failure();
  EXPECT_EQ(host_.AwaitReceived(bytes.size(), 20000), bytes);
  ASSERT_TRUE(host_.Purge()) << host_.Failure();
  ASSERT_TRUE(host_.AwaitReaderAt(W32SerialHost::ReaderAt::Waiting, 10000));
  ASSERT_TRUE(host_.Close()) << host_.Failure();
  EXPECT_EQ(host_.EndedAt(), W32SerialHost::ReaderAt::Waiting);
  EXPECT_EQ(host_.EndError(), DWORD{ERROR_OPERATION_ABORTED}) << "the close ended the reader's wait";
}

TEST_F(W32SerialHostTest, ReadsFixedCountsThroughPendingReads) {
  PlugLoopbackDevice("W32HOST2");
  ASSERT_TRUE(host_.Open("W32HOST2", 115200, W32SerialHost::Reading::FixedCounts)) << host_.Failure();
  host_.StartReader(16);
  const std::vector<uint8_t> bytes = Counting(1600, 9);
  ASSERT_TRUE(host_.Write(bytes, 64)) << host_.Failure();
  EXPECT_EQ(host_.AwaitReceived(bytes.size(), 20000), bytes);
  ASSERT_TRUE(host_.AwaitReaderAt(W32SerialHost::ReaderAt::Reading, 10000));
  ASSERT_TRUE(host_.Close()) << host_.Failure();
  EXPECT_EQ(host_.EndedAt(), W32SerialHost::ReaderAt::Reading);
  EXPECT_EQ(host_.EndError(), DWORD{ERROR_OPERATION_ABORTED});
}

TEST_F(W32SerialHostTest, AnUnplugEndsThePendingWaitCommEvent) {
  const int id = PlugLoopbackDevice("W32HOST3");
  ASSERT_TRUE(host_.Open("W32HOST3", 115200, W32SerialHost::Reading::OnEvents)) << host_.Failure();
  host_.StartReader();
  ASSERT_TRUE(host_.AwaitReaderAt(W32SerialHost::ReaderAt::Waiting, 10000));
  ASSERT_EQ(MirelSim_Unplug(id), 0);
  ASSERT_TRUE(host_.AwaitReaderAt(W32SerialHost::ReaderAt::Ended, 10000));
  EXPECT_EQ(host_.EndedAt(), W32SerialHost::ReaderAt::Waiting);
  EXPECT_EQ(host_.EndError(), DWORD{ERROR_DEVICE_NOT_CONNECTED});
  EXPECT_TRUE(host_.Close()) << host_.Failure();
}

TEST_F(W32SerialHostTest, AnUnplugEndsThePendingOverlappedRead) {
  const int id = PlugLoopbackDevice("W32HOST4");
  ASSERT_TRUE(host_.Open("W32HOST4", 115200, W32SerialHost::Reading::FixedCounts)) << host_.Failure();
  host_.StartReader(16);
  ASSERT_TRUE(host_.AwaitReaderAt(W32SerialHost::ReaderAt::Reading, 10000));
  ASSERT_EQ(MirelSim_Unplug(id), 0);
  ASSERT_TRUE(host_.AwaitReaderAt(W32SerialHost::ReaderAt::Ended, 10000));
  EXPECT_EQ(host_.EndedAt(), W32SerialHost::ReaderAt::Reading);
  EXPECT_EQ(host_.EndError(), DWORD{ERROR_DEVICE_NOT_CONNECTED});
  EXPECT_TRUE(host_.Close()) << host_.Failure();
}
