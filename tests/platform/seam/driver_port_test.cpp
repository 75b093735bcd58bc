// SPDX-License-Identifier: MIT
// The driver port's contract (seam/driver_port.h) as the backends that interpret the driver's
// codes keep it: what each call refuses and with which last error, and what ends a transfer that
// waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "interpreting_backend.h"

using namespace seamtest;

namespace {

class DriverPort : public PresentDevice {};

// The unplugged device leaves while the backend already follows the bus (the fixture opened a
// device first): on usbfs an emulated device's files stay behind, and only its removal tells.
TEST_F(DriverPort, OpenRefusesANullOrUnknownPathAndAnUnpluggedDevice) {
  const int unplugged = AddDevice("GONE");
  Settle();
  // Taken while the device is still on the bus, so the later open uses a path that did belong to a
  // device.
  const std::u16string unpluggedPath = WidePathOf(unplugged);
  ASSERT_EQ(MirelSim_Unplug(unplugged), 0);
  Settle();
  const std::u16string unknown = u"\\\\?\\usb#vid_0403&pid_8c70#9-9#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}";
  struct Case {
    const char* name;
    const WideChar* path;
    uint32_t error;
  };
  const Case cases[] = {
      {"null", nullptr, SYS_ERROR_INVALID_PARAMETER},
      {"unknown", unknown.c_str(), SYS_ERROR_FILE_NOT_FOUND},
      {"unplugged", unpluggedPath.c_str(), SYS_ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // The last error is cleared first: two cases expect the same code, and a leftover from one
    // must not pass for the other.
    Sys_LastErrorSet(0);
    EXPECT_EQ(Sys_DriverOpen(c.path, kReadWrite, kShareBoth), SYS_INVALID_HANDLE) << c.name;
    EXPECT_EQ(Sys_LastErrorGet(), c.error) << c.name;
  }
}

TEST_F(DriverPort, EveryCallRefusesAHandleNeverGivenOrClosed) {
  SysHandle closed = Sys_DriverOpen(WidePathOf(id).c_str(), kReadWrite, kShareBoth);
  ASSERT_NE(closed, SYS_INVALID_HANDLE);
  ASSERT_TRUE(Sys_DriverClose(closed));
  for (SysHandle handle : {closed, reinterpret_cast<SysHandle>(uintptr_t{0x7FFF0})}) {
    uint8_t byte = 0;
    uint32_t count = 0xDEAD;
    EXPECT_EQ(ErrorOf(Sys_DriverControl(handle, IoctlGetConfiguration, nullptr, 0, &byte, 1, &count)),
              SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ErrorOf(Sys_DriverRead(handle, &byte, 1, 0, &count)), SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(ErrorOf(Sys_DriverWrite(handle, &byte, 1, &count)), SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(ErrorOf(Sys_DriverCancel(handle)), SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(ErrorOf(Sys_DriverClose(handle)), SYS_ERROR_INVALID_HANDLE);
  }
}

TEST_F(DriverPort, ControlRefusesARequestNotOfItsShapeAndOneOnAPipe) {
  SysHandle pipe = OpenPipe(kInPipe, SYS_ACCESS_READ);
  ASSERT_NE(pipe, SYS_INVALID_HANDLE);
  // This one record serves both ways: refused when a byte short or sent on a pipe handle, accepted
  // at the end on the device handle.
  VendorRequestRecord vendor{0x00010000u, 2, 0, 0, 9, 16, 0};
  uint8_t small[8] = {};
  struct Case {
    const char* name;
    SysHandle handle;
    uint32_t code;
    const void* input;
    uint32_t inputSize;
    void* output;
    uint32_t outputSize;
  };
  // Each case breaks one thing only, so a refusal can be put down to it. The two wrong input sizes
  // miss by one byte, which shows that the driver port wants the exact size and not just enough
  // bytes.
  const Case cases[] = {
      {"unknown code", device, 0x80942FFCu, nullptr, 0, nullptr, 0},
      {"input a byte short", device, IoctlVendorRequest, &vendor, sizeof vendor - 1, nullptr, 0},
      {"input a byte long", device, IoctlGetConfiguration, &vendor, 1, small, 1},
      {"output too small", device, IoctlGetConfigurationInfo, nullptr, 0, small, sizeof small},
      {"null output with a size", device, IoctlGetConfiguration, nullptr, 0, nullptr, 1},
      {"on a pipe handle", pipe, IoctlVendorRequest, &vendor, sizeof vendor, nullptr, 0},
  };
  for (const Case& c : cases) {
    uint32_t returned = 0xDEAD;
    EXPECT_EQ(ErrorOf(Sys_DriverControl(c.handle, c.code, c.input, c.inputSize, c.output, c.outputSize, &returned)),
              SYS_ERROR_INVALID_PARAMETER)
        << c.name;
    EXPECT_EQ(returned, 0u) << c.name;
  }
  // The counterpart of the refusals: without it, a backend that refused every vendor request would
  // pass the table. The null count pointer also shows that the returned size is optional here.
  EXPECT_TRUE(Sys_DriverControl(device, IoctlVendorRequest, &vendor, sizeof vendor, nullptr, 0, nullptr))
      << "the same request of its shape on the device handle";
  Sys_DriverClose(pipe);
}

TEST_F(DriverPort, ControlAnswersWhatTheCodesAskFor) {
  uint8_t configuration = 0xFF;
  uint32_t returned = 0;
  ASSERT_TRUE(Sys_DriverControl(device, IoctlGetConfiguration, nullptr, 0, &configuration, 1, &returned));
  EXPECT_EQ(configuration, 1);
  EXPECT_EQ(returned, 1u);

  ConfigurationInfo info{};
  ASSERT_TRUE(Sys_DriverControl(device, IoctlGetConfigurationInfo, nullptr, 0, &info, sizeof info, &returned));
  EXPECT_EQ(returned, sizeof info);
  // An assertion rather than an expectation, since the lines below index the first two pipes.
  ASSERT_EQ(info.pipeCount, 2u);
  EXPECT_EQ(info.pipes[0].endpointAddress, kInPipe);
  EXPECT_EQ(info.pipes[1].endpointAddress, kOutPipe);

  DeviceParameters parameters{};
  ASSERT_TRUE(Sys_DriverControl(device, IoctlGetDeviceParameters, nullptr, 0, &parameters, sizeof parameters, &returned));
  EXPECT_EQ(parameters.word0, 1u);
  EXPECT_EQ(parameters.timeoutMs, 5000u) << "as the device arrived";
  // word0 is carried over from the record just read, so the set changes the timeout alone, from
  // 5000 to 250.
  const DeviceParameters shorter{parameters.word0, 250};
  ASSERT_TRUE(Sys_DriverControl(device, IoctlSetDeviceParameters, &shorter, sizeof shorter, nullptr, 0, nullptr));
  ASSERT_TRUE(Sys_DriverControl(device, IoctlGetDeviceParameters, nullptr, 0, &parameters, sizeof parameters, &returned));
  EXPECT_EQ(parameters.timeoutMs, 250u);

  // Opened without binding, so the same handle can try an absent endpoint first and a real one
  // after it: a refused bind leaves the handle free to be bound.
  SysHandle pipe = Sys_DriverOpen(WidePathOf(id).c_str(), SYS_ACCESS_READ, kShareBoth);
  ASSERT_NE(pipe, SYS_INVALID_HANDLE);
  const uint8_t missing = 0x83;
  EXPECT_EQ(ErrorOf(Sys_DriverControl(pipe, IoctlBindPipe, &missing, 1, nullptr, 0, nullptr)),
            SYS_ERROR_INVALID_PARAMETER)
      << "an endpoint the configuration lacks";
  EXPECT_TRUE(Sys_DriverControl(pipe, IoctlBindPipe, &kInPipe, 1, nullptr, 0, nullptr));
  Sys_DriverClose(pipe);
}

// The device answers a vendor request whose data stage comes to the host (an EEPROM word that an
// earlier request wrote); a request the device stalls, or one asked the wrong way round, fails.
TEST_F(DriverPort, AVendorRequestToTheHostReturnsTheDevicesAnswer) {
  const VendorRequestRecord write{VendorRequestFlags, 2, 0, 0, 0x91, 0xBEEF, 7};
  ASSERT_TRUE(Sys_DriverControl(device, IoctlVendorRequest, &write, sizeof write, nullptr, 0, nullptr));
  VendorRequestRecord read{VendorRequestFlags | VendorRequestDataToHost, 2, 0, 0, 0x90, 0, 7};
  uint8_t word[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t returned = 0;
  ASSERT_TRUE(Sys_DriverControl(device, IoctlVendorRequest, &read, sizeof read, word, sizeof word, &returned));
  EXPECT_EQ(returned, 2u);
  EXPECT_EQ(word[0], 0xEF);
  EXPECT_EQ(word[1], 0xBE);
  EXPECT_EQ(word[2], 0xEE) << "nothing past the answer";

  VendorRequestRecord pastTheEnd = read;
  pastTheEnd.index = 128;
  VendorRequestRecord wrongWay = read;
  wrongWay.requestFlags = VendorRequestFlags;
  for (const VendorRequestRecord& refused : {pastTheEnd, wrongWay}) {
    returned = 0xDEAD;
    EXPECT_EQ(ErrorOf(Sys_DriverControl(device, IoctlVendorRequest, &refused, sizeof refused, word, sizeof word,
                                        &returned)),
              SYS_ERROR_GEN_FAILURE);
    EXPECT_EQ(returned, 0u);
  }
}

TEST_F(DriverPort, TransfersNeedAPipeOfTheirDirectionAndTheAccess) {
  SysHandle in = OpenPipe(kInPipe, SYS_ACCESS_READ);
  SysHandle out = OpenPipe(kOutPipe, SYS_ACCESS_WRITE);
  SysHandle inWithoutRead = OpenPipe(kInPipe, SYS_ACCESS_WRITE);
  ASSERT_NE(in, SYS_INVALID_HANDLE);
  ASSERT_NE(out, SYS_INVALID_HANDLE);
  ASSERT_NE(inWithoutRead, SYS_INVALID_HANDLE);
  uint8_t bytes[64] = {};
  struct Case {
    const char* name;
    bool read;
    SysHandle handle;
    void* buffer;
    uint32_t error;
  };
  const Case cases[] = {
      {"read on the device handle", true, device, bytes, SYS_ERROR_INVALID_PARAMETER},
      {"read on the OUT pipe", true, out, bytes, SYS_ERROR_INVALID_PARAMETER},
      {"write on the IN pipe", false, in, bytes, SYS_ERROR_INVALID_PARAMETER},
      {"read without read access", true, inWithoutRead, bytes, SYS_ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    uint32_t count = 0xDEAD;
    const bool ok = c.read ? Sys_DriverRead(c.handle, c.buffer, sizeof bytes, 0, &count)
                           : Sys_DriverWrite(c.handle, c.buffer, sizeof bytes, &count);
    EXPECT_EQ(ErrorOf(ok), c.error) << c.name;
    EXPECT_EQ(count, 0u) << c.name;
  }
  uint32_t count = 0;
  EXPECT_EQ(ErrorOf(Sys_DriverRead(in, nullptr, sizeof bytes, 0, &count)), SYS_ERROR_INVALID_PARAMETER) << "no buffer";
  EXPECT_EQ(ErrorOf(Sys_DriverWrite(out, nullptr, sizeof bytes, &count)), SYS_ERROR_INVALID_PARAMETER) << "no bytes";
  EXPECT_TRUE(Sys_DriverWrite(out, "hi", 2, &count));
  EXPECT_EQ(count, 2u) << "the OUT pipe with write access";
  for (SysHandle handle : {in, out, inWithoutRead}) Sys_DriverClose(handle);
}

// A read's own bound ends it, with SYS_ERROR_WAIT_TIMEOUT, when a device that has nothing to send
// leaves it unanswered; the driver's request timeout (5 s after an arrival) is far off. The
// bytes that come within the bound are read, and the handle reads on after it ran out.
TEST_F(DriverPort, AReadEndsOnItsOwnBoundWhenTheDeviceSendsNothing) {
  SysHandle in = OpenPipe(kInPipe, SYS_ACCESS_READ);
  ASSERT_NE(in, SYS_INVALID_HANDLE);
  ASSERT_EQ(MirelSim_SetSilent(id, 1), 0);
  uint8_t bytes[64];
  uint32_t got = 0xDEAD;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf(Sys_DriverRead(in, bytes, sizeof bytes, 100, &got)), SYS_ERROR_WAIT_TIMEOUT);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got, 0u);
  EXPECT_GE(took, std::chrono::milliseconds(95));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  ASSERT_EQ(MirelSim_Send(id, "abc", 3), 0);
  EXPECT_TRUE(Sys_DriverRead(in, bytes, sizeof bytes, 100, &got));
  EXPECT_EQ(got, 5u) << "the status bytes and the 3 that came";
  Sys_DriverClose(in);
}

// A read that waits on a stalled IN pipe, ended by `end` on this thread.
class PendingRead : public PresentDevice {
 protected:
  // The order matters: the base opens and configures the device, which the bind needs, and the
  // stall comes last so that a read started by a test has to wait.
  void SetUp() override {
    PresentDevice::SetUp();
    pipe = OpenPipe(kInPipe, SYS_ACCESS_READ);
    ASSERT_NE(pipe, SYS_INVALID_HANDLE);
    ASSERT_EQ(MirelSim_StallPipe(id, kInPipe, 1), 0);
  }
  void TearDown() override {
    // Tests that close the pipe themselves set it to SYS_INVALID_HANDLE, which keeps this from
    // closing it twice. The pipe goes before the device handle that the base closes.
    if (pipe != SYS_INVALID_HANDLE) Sys_DriverClose(pipe);
    PresentDevice::TearDown();
  }

  // The read's last error once `end` ran (0 when it succeeded).
  uint32_t EndedBy(const std::function<void()>& end) {
    uint32_t error = 0xDEAD;
    std::thread reader([&] {
      uint8_t bytes[64];
      uint32_t got = 0xDEAD;
      error = ErrorOf(Sys_DriverRead(pipe, bytes, sizeof bytes, 0, &got));
      EXPECT_EQ(got, 0u);
    });
    EXPECT_TRUE(simdevices::WaitUntil([&] { return MirelSim_PendingTransfers(id, kInPipe) == 1; }));
    end();
    reader.join();
    return error;
  }

  SysHandle pipe = SYS_INVALID_HANDLE;
};

TEST_F(PendingRead, ACancelFromAnotherThreadAbortsItAndTheHandleReadsOn) {
  EXPECT_TRUE(Sys_DriverCancel(pipe)) << "nothing pending yet";
  EXPECT_EQ(EndedBy([&] { EXPECT_TRUE(Sys_DriverCancel(pipe)); }), SYS_ERROR_OPERATION_ABORTED);
  ASSERT_EQ(MirelSim_StallPipe(id, kInPipe, 0), 0);
  uint8_t bytes[64];
  uint32_t got = 0;
  EXPECT_TRUE(Sys_DriverRead(pipe, bytes, sizeof bytes, 0, &got));
  EXPECT_GE(got, 2u) << "at least the status bytes";
}

TEST_F(PendingRead, ClosingTheHandleAbortsIt) {
  EXPECT_EQ(EndedBy([&] { EXPECT_TRUE(Sys_DriverClose(pipe)); }), SYS_ERROR_OPERATION_ABORTED);
  // Tells TearDown that the handle is already closed.
  pipe = SYS_INVALID_HANDLE;
}

TEST_F(PendingRead, AnUnplugFailsItAndLeavesTheHandlesUseless) {
  EXPECT_EQ(EndedBy([&] { EXPECT_EQ(MirelSim_Unplug(id), 0); }), SYS_ERROR_DEVICE_NOT_CONNECTED);
  // The backend is given time to take in the removal before the other handle is tried, as that
  // handle had no transfer waiting to report it.
  Settle();
  uint8_t value = 0;
  EXPECT_EQ(ErrorOf(Sys_DriverControl(device, IoctlGetConfiguration, nullptr, 0, &value, 1, nullptr)),
            SYS_ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_TRUE(Sys_DriverCancel(pipe)) << "a cancel also when the device left";
  // A handle whose device left still has to be closed, and the close succeeds; only its transfers
  // and requests fail.
  EXPECT_TRUE(Sys_DriverClose(pipe));
  pipe = SYS_INVALID_HANDLE;
}

}  // namespace

// Reads waiting on several devices at once, each device's pipes on handles of their own. The
// driver's request timeout is none: a read that nothing ends waits for ever, and the test fails.
class SeveralDevices : public SimBusTest {
 protected:
  static constexpr int kDevices = 4;

  struct Device {
    int id = 0;
    SysHandle device = SYS_INVALID_HANDLE;
    SysHandle in = SYS_INVALID_HANDLE;
    std::thread reader;
    std::atomic<bool> ended{false};
    uint32_t error = 0xDEAD;
    std::vector<uint8_t> got;
  };

  void SetUp() override {
    for (int i = 0; i < kDevices; ++i) devices_[i].id = AddDevice(("MULTI0" + std::to_string(i + 1)).c_str());
    Settle();
    for (Device& d : devices_) {
      ASSERT_GT(d.id, 0);
      d.device = Sys_DriverOpen(WidePathOf(d.id).c_str(), kReadWrite, kShareBoth);
      ASSERT_NE(d.device, SYS_INVALID_HANDLE) << Sys_LastErrorGet();
      ConfigurationRequest request{};
      request.word1 = 1;
      request.transferSize = 4096;
      ASSERT_TRUE(Sys_DriverControl(d.device, IoctlSetConfiguration, &request, sizeof request, nullptr, 0, nullptr));
      DeviceParameters parameters{};
      ASSERT_TRUE(Sys_DriverControl(d.device, IoctlGetDeviceParameters, nullptr, 0, &parameters, sizeof parameters, nullptr));
      parameters.timeoutMs = 0;
      ASSERT_TRUE(Sys_DriverControl(d.device, IoctlSetDeviceParameters, &parameters, sizeof parameters, nullptr, 0, nullptr));
      d.in = Sys_DriverOpen(WidePathOf(d.id).c_str(), SYS_ACCESS_READ, kShareBoth);
      uint8_t endpoint = kInPipe;
      ASSERT_TRUE(Sys_DriverControl(d.in, IoctlBindPipe, &endpoint, 1, nullptr, 0, nullptr));
    }
  }
  void TearDown() override {
    for (Device& d : devices_) {
      if (d.reader.joinable()) {
        Sys_DriverCancel(d.in);
        d.reader.join();
      }
      for (SysHandle handle : {d.in, d.device})
        if (handle != SYS_INVALID_HANDLE) Sys_DriverClose(handle);
    }
  }

  // Every device's IN pipe stalled and a read waiting on each.
  void StartReads() {
    for (Device& d : devices_) {
      ASSERT_EQ(MirelSim_StallPipe(d.id, kInPipe, 1), 0);
      d.ended.store(false);
      d.reader = std::thread([&d] {
        uint8_t bytes[4096];
        uint32_t count = 0;
        d.error = ErrorOf(Sys_DriverRead(d.in, bytes, sizeof bytes, 0, &count));
        d.got.assign(bytes, bytes + count);
        d.ended.store(true);
      });
    }
    for (Device& d : devices_)
      ASSERT_TRUE(simdevices::WaitUntil([&] { return MirelSim_PendingTransfers(d.id, kInPipe) == 1; }));
  }

  static void AwaitEnd(Device& d) {
    ASSERT_TRUE(simdevices::WaitUntil([&] { return d.ended.load(); })) << "device " << d.id << ": the read waits on";
    d.reader.join();
  }

  // The device sends bytes of its own and answers its waiting read: it ends with them.
  void Answer(Device& d) {
    const std::vector<uint8_t> bytes = simdevices::Counting(10, static_cast<uint8_t>(d.id * 16));
    DeviceSends(d.id, bytes);
    ASSERT_EQ(MirelSim_StallPipe(d.id, kInPipe, 0), 0);
    AwaitEnd(d);
    EXPECT_EQ(d.error, 0u) << "device " << d.id;
    ASSERT_EQ(d.got.size(), 2 + bytes.size()) << "device " << d.id;
    EXPECT_EQ(std::vector<uint8_t>(d.got.begin() + 2, d.got.end()), bytes) << "device " << d.id;
  }

  Device devices_[kDevices];
};

// Whichever thread the backend lets take the completions, each read ends with its own device's
// answer, and the others wait on: the devices answer first to last, then last to first, so that
// the thread that takes the completions is not always the last one answered.
TEST_F(SeveralDevices, EachWaitingReadEndsWithItsOwnDevicesAnswerInAnyOrder) {
  for (bool forward : {true, false}) {
    StartReads();
    for (int n = 0; n < kDevices; ++n) {
      Answer(devices_[forward ? n : kDevices - 1 - n]);
      for (int later = n + 1; later < kDevices; ++later) {
        const Device& waiting = devices_[forward ? later : kDevices - 1 - later];
        EXPECT_EQ(MirelSim_PendingTransfers(waiting.id, kInPipe), 1u) << "device " << waiting.id;
      }
    }
  }
}

// A device whose handles all close (the backend lets the device go) while reads wait on the
// others: those still end with their answers.
TEST_F(SeveralDevices, ReadsOnTheOtherDevicesOutliveADeviceThatIsClosed) {
  StartReads();
  Device& closed = devices_[0];
  EXPECT_TRUE(Sys_DriverClose(closed.in));
  AwaitEnd(closed);
  EXPECT_EQ(closed.error, uint32_t{SYS_ERROR_OPERATION_ABORTED});
  EXPECT_TRUE(Sys_DriverClose(closed.device));
  closed.in = closed.device = SYS_INVALID_HANDLE;
  for (int i = 1; i < kDevices; ++i) Answer(devices_[i]);
}
