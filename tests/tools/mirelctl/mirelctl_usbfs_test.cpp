// SPDX-License-Identifier: MIT
// mirelctl on real devices: its command lines run as a person types them, without --simulate, so
// that the tool loads libmirelusb.so.1 as on a machine with hardware; the devices are emulated
// behind usbfs by libmirelsim-usbfs.so, which this program hosts under umockdev's preload.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "device_list.h"
#include "mirelsim.h"
#include "support/sim_devices.h"

namespace {

struct Outcome {
  int exit;
  std::string out;  // standard output
  std::string err;  // standard error
};

Outcome RunCommandLine(std::vector<std::string> words) {
  words.insert(words.begin(), "mirelctl");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Outcome outcome;
  outcome.exit = RunMirelctl(static_cast<int>(argv.size()), argv.data());
  outcome.out = testing::internal::GetCapturedStdout();
  outcome.err = testing::internal::GetCapturedStderr();
  return outcome;
}

// One emulated device in loopback, USB0001, plugged in before mirelctl sets up its library.
class MirelctlOnUsbfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // umockdev sleeps after each emulated request: the least timer slack shortens that.
    prctl(PR_SET_TIMERSLACK, 1);
    id_ = simdevices::Add("USB0001");
    ASSERT_GT(id_, 0);
    ASSERT_EQ(MirelSim_SetLoopback(id_, 1), 0);
  }

  int id_ = 0;
};

// The commands one after the other in one process, each checked by its exit status and a line
// of its output.
TEST_F(MirelctlOnUsbfs, CommandsWorkOnTheDevice) {
  const struct {
    std::vector<std::string> words;
    int exit;
    const char* line;  // on standard output, or on standard error when the command fails
  } cases[] = {
      {{"list"}, kExitOk, "0  USB0001           0x00000000  0x04038c70"},
      {{"version"}, kExitOk, "libmirelusb.so.1: D2XX version word 0x00010603"},
      {{"loopback", "USB0001", "--bytes", "5000", "--baud=9600"}, kExitOk,
       "5000 bytes written and read back, every byte verified"},
      {{"status", "USB0001"}, kExitOk, "modem status 0x31 (CTS, DSR)"},
      {{"reset", "USB0001"}, kExitOk, "USB0001 reset"},
      {{"purge", "USB0001"}, kExitOk, "USB0001: receive and transmit queues purged"},
      {{"loopback", "NOSUCH"}, kExitFailed, "FT_OpenEx(\"NOSUCH\", FT_OPEN_BY_SERIAL_NUMBER) failed: FT_DEVICE_NOT_FOUND"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunCommandLine(c.words);
    const std::string& shown = c.exit == kExitOk ? outcome.out : outcome.err;
    EXPECT_EQ(outcome.exit, c.exit) << c.words[0] << ":\n" << outcome.out << outcome.err;
    EXPECT_NE(shown.find(c.line), std::string::npos) << c.words[0] << ":\n" << outcome.out << outcome.err;
  }
}

// send reaches the device's receiver; receive writes what the device sends to standard output.
TEST_F(MirelctlOnUsbfs, SendAndReceiveCarryTheBytes) {
  ASSERT_EQ(MirelSim_SetLoopback(id_, 0), 0);
  const Outcome sent = RunCommandLine({"send", "USB0001", "--text", "hello"});
  EXPECT_EQ(sent.exit, kExitOk) << sent.err;
  char received[16] = {};
  uint32_t got = 0;
  for (int wait = 0; wait < 500 && got < 5; ++wait) {
    got += MirelSim_Received(id_, received + got, sizeof received - 1 - got);
    SleepMs(10);
  }
  EXPECT_EQ(std::string(received, got), "hello");

  ASSERT_EQ(MirelSim_Send(id_, "world", 5), 0);
  const Outcome read = RunCommandLine({"receive", "USB0001", "--bytes", "5", "--min", "5"});
  EXPECT_EQ(read.exit, kExitOk) << read.err;
  EXPECT_EQ(read.out, "world");
  EXPECT_NE(read.err.find("received 5 of 5 bytes from USB0001"), std::string::npos) << read.err;
}

// monitor sees the device leave when it is unplugged and come back when plugged in again. The
// device stays a second and a half before it leaves, far longer than the start-up takes.
TEST_F(MirelctlOnUsbfs, MonitorFollowsUnplugAndReturn) {
  std::thread plugger([this] {
    SleepMs(1500);
    MirelSim_Unplug(id_);
    SleepMs(1000);
    MirelSim_Plug(id_);
  });
  const Outcome watched = RunCommandLine({"monitor", "--seconds", "5"});
  plugger.join();
  EXPECT_EQ(watched.exit, kExitOk) << watched.err;
  const size_t arrived = watched.out.find("+ USB0001 arrived");
  const size_t left = watched.out.find("- USB0001 left");
  ASSERT_NE(arrived, std::string::npos) << watched.out;
  ASSERT_NE(left, std::string::npos) << watched.out;
  EXPECT_NE(watched.out.find("+ USB0001 arrived", left), std::string::npos) << watched.out;
  EXPECT_LT(arrived, left);
}

}  // namespace
