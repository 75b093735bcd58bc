// SPDX-License-Identifier: MIT
// Transfers that wait, and what ends them: cancel, close, unplugging; and injected failures.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "sim_support.h"

using namespace simtest;

namespace {

// EndPendingTransfer sets up the situation that the cancel, close and unplug tests share; they
// differ in the action passed as `end` and in the error it must produce.
class Blocked : public ConfiguredDevice {
 protected:
  // Starts a transfer on its own thread, waits until it is pending on its stalled pipe, runs
  // `end` and returns the transfer's last error (0 when it succeeded).
  uint32_t EndPendingTransfer(uint8_t endpoint, const std::function<void()>& end) {
    // Stalled before the thread starts, or the transfer could complete before `end` runs. The
    // stall is not lifted here; an `end` that wants the transfer to succeed must do that itself.
    EXPECT_EQ(MirelSim_StallPipe(id, endpoint, 1), 0);
    uint32_t error = 0;
    SysHandle pipe = endpoint == 0x81 ? reader : writer;
    std::thread transfer([&] {
      uint8_t bytes[64] = {};
      uint32_t count = 0;
      // The error is taken on the transferring thread, because the last error is kept per thread.
      error = ErrorOf(endpoint == 0x81 ? Sys_DriverRead(pipe, bytes, 64, 0, &count)
                                       : Sys_DriverWrite(pipe, bytes, 64, &count));
    });
    // A non-fatal check, so that the thread is joined even on failure; destroying a joinable
    // std::thread terminates the program.
    EXPECT_TRUE(AwaitPending(id, endpoint, 1));
    end();
    // Blocks until the transfer returns, so `end` must really finish it.
    transfer.join();
    EXPECT_EQ(MirelSim_PendingTransfers(id, endpoint), 0u);
    return error;
  }
};

TEST_F(Blocked, CancelAbortsPendingReadsAndWritesOnlyOfThatHandle) {
  EXPECT_EQ(EndPendingTransfer(0x81, [&] { EXPECT_TRUE(Sys_DriverCancel(reader)); }), SYS_ERROR_OPERATION_ABORTED);
  EXPECT_EQ(EndPendingTransfer(0x02, [&] { EXPECT_TRUE(Sys_DriverCancel(writer)); }), SYS_ERROR_OPERATION_ABORTED);
  // Had the writer's cancel reached the read, the result would be the aborted error and not 0.
  EXPECT_EQ(EndPendingTransfer(0x81, [&] {
              Sys_DriverCancel(writer);
              MirelSim_StallPipe(id, 0x81, 0);
            }),
            0u)
      << "another handle's cancel leaves the read waiting until the pipe runs again";
  uint8_t byte;
  uint32_t count;
  EXPECT_TRUE(Sys_DriverRead(reader, &byte, 1, 0, &count)) << "the handle stays usable after a cancel";
}

TEST_F(Blocked, ClosingTheHandleEndsItsPendingRead) {
  EXPECT_EQ(EndPendingTransfer(0x81, [&] { EXPECT_TRUE(Sys_DriverClose(reader)); }), SYS_ERROR_OPERATION_ABORTED);
  // The member would otherwise still name a closed handle.
  reader = SYS_INVALID_HANDLE;
}

TEST_F(Blocked, UnpluggingFailsPendingTransfersAndLeavesTheHandlesUseless) {
  EXPECT_EQ(EndPendingTransfer(0x81, [&] { EXPECT_EQ(MirelSim_Unplug(id), 0); }), SYS_ERROR_DEVICE_NOT_CONNECTED);
  uint8_t value = 0;
  EXPECT_EQ(Control(device, IoctlGetConfiguration, nullptr, 0, &value, 1).error, SYS_ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(Write(writer, "x"), 0xFFFFFFFFu);
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(MirelSim_Send(id, "x", 1), -1);

  ASSERT_EQ(MirelSim_Plug(id), 0);
  EXPECT_EQ(Control(device, IoctlGetConfiguration, nullptr, 0, &value, 1).error, SYS_ERROR_DEVICE_NOT_CONNECTED)
      << "a handle from before the removal stays useless";
  SysHandle fresh = OpenDevice(id);
  EXPECT_TRUE(Control(fresh, IoctlGetConfiguration, nullptr, 0, &value, 1).ok);
  EXPECT_EQ(value, 0) << "the returning device starts unconfigured";
  // Handles that outlived the removal still count until closed: device, reader and writer, plus
  // the fresh one.
  EXPECT_EQ(MirelSim_OpenHandles(id), 4u);
  Sys_DriverClose(fresh);
}

TEST_F(Blocked, InjectedTransferFailuresCountDown) {
  ASSERT_EQ(MirelSim_FailTransfer(id, 0x81, 1), 0);
  // A positive count is used up by failing transfers, so one read fails and the next succeeds. -1
  // is not used up: all three writes below fail, until 0 ends it.
  ASSERT_EQ(MirelSim_FailTransfer(id, 0x02, -1), 0);
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(ReadPacket(reader, &bytes));
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_GEN_FAILURE);
  EXPECT_TRUE(ReadPacket(reader, &bytes));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Write(writer, "x"), 0xFFFFFFFFu);
  ASSERT_EQ(MirelSim_FailTransfer(id, 0x02, 0), 0);
  EXPECT_EQ(Write(writer, "x"), 1u);
  // Four writes were tried but a single "x" arrived, so the failed ones delivered nothing.
  EXPECT_EQ(TakeReceived(id), "x");
}

}  // namespace
