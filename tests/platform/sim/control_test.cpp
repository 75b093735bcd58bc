// SPDX-License-Identifier: MIT
// The answers of the driver to each control request on a device handle.
#include <gtest/gtest.h>

#include <cstring>

#include "sim_support.h"

using namespace simtest;

namespace {

// Sends control requests to one simulated device and checks the answers, partly through the data
// returned and partly through the MirelSim_ functions, which show the device's state from outside
// the driver. The fixture adds a device and opens a handle on it for each test, and TearDown
// closes whatever handle `device` holds by then, so a test may swap it for another. Tests that
// need pipes call Configure first and close the pipe handles they open. The parameterized suite
// reuses the same fixture to send requests with wrong sizes or an unknown code, all of which must
// give the same error.
class ControlRequests : public ::testing::Test {
 protected:
  void TearDown() override { Sys_DriverClose(device); }
  // The byte starts at 0xFF so that a request that succeeds without writing it cannot pass for 0,
  // the unconfigured state.
  uint8_t Configuration() {
    uint8_t value = 0xFF;
    EXPECT_TRUE(Control(device, IoctlGetConfiguration, nullptr, 0, &value, 1).ok);
    return value;
  }
  ConfigurationInfo Info() {
    ConfigurationInfo info;
    // Filled with 0xEE so that bytes the driver leaves unwritten stay visible; the later check
    // that pipes[2].maxPacketSize is 0 means something only because of this.
    std::memset(&info, 0xEE, sizeof info);
    Outcome outcome = Control(device, IoctlGetConfigurationInfo, nullptr, 0, &info, sizeof info);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.returned, sizeof info);
    return info;
  }
  // Must stay declared before `device`: members are initialized in declaration order, and
  // OpenDevice needs the id.
  int id = simdevices::Add("MR0001");
  SysHandle device = OpenDevice(id);
};

TEST_F(ControlRequests, ConfigurationIsZeroUntilSetAndListsThePipesOnlyWhileSet) {
  EXPECT_EQ(Configuration(), 0);
  EXPECT_EQ(Info().pipeCount, 0u);
  ASSERT_TRUE(Configure(device));
  EXPECT_EQ(Configuration(), 1);
  EXPECT_EQ(MirelSim_Configuration(id), 1);
  ConfigurationInfo info = Info();
  ASSERT_EQ(info.pipeCount, 2u);
  // The pipes are listed with the IN endpoint first; in USB the top bit of an endpoint address
  // marks IN, so 0x81 is IN endpoint 1 and 0x02 is OUT endpoint 2.
  const uint8_t endpoints[] = {0x81, 0x02};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(info.pipes[i].pipeType, PipeTypeBulk);
    EXPECT_EQ(info.pipes[i].maxTransferSize, 4096u);
    EXPECT_EQ(info.pipes[i].maxPacketSize, 64u);
    EXPECT_EQ(info.pipes[i].endpointAddress, endpoints[i]);
  }
  EXPECT_EQ(info.pipes[2].maxPacketSize, 0u) << "the rest of the record is zero";
  EXPECT_TRUE(Control(device, IoctlUnconfigure).ok);
  EXPECT_EQ(Configuration(), 0);
  // This changes the configuration from the simulation's side rather than by a request, and the
  // driver's answer must follow it.
  ASSERT_EQ(MirelSim_SetConfiguration(id, 2), 0);
  EXPECT_EQ(Configuration(), 2);
}

TEST_F(ControlRequests, SetConfigurationChecksItsRecord) {
  // Each record differs from the helper's in a single word, so each refusal can be tied to that
  // word.
  ConfigurationRequest wrongIndex = LibraryConfigurationRequest();
  wrongIndex.word0 = 1;
  ConfigurationRequest noInterface = LibraryConfigurationRequest();
  noInterface.word1 = 0;
  for (const ConfigurationRequest& request : {wrongIndex, noInterface})
    EXPECT_EQ(Control(device, IoctlSetConfiguration, &request, sizeof request).error, SYS_ERROR_INVALID_PARAMETER);
  // A refused record must leave the device unconfigured.
  EXPECT_EQ(Configuration(), 0);
}

TEST_F(ControlRequests, SetPipesShapesTheConfiguration) {
  // The fields are type, largest transfer, largest packet and endpoint address: the last entry
  // comes back below as maxTransferSize 1000 and is opened as 0x85.
  const MirelSimPipe pipes[] = {{PipeTypeInterrupt, 100, 8, 0x83}, {PipeTypeIsochronous, 512, 256, 0x04},
                                {PipeTypeBulk, 1000, 64, 0x85}};
  ASSERT_EQ(MirelSim_SetPipes(id, pipes, 3), 0);
  ASSERT_TRUE(Configure(device));
  ConfigurationInfo info = Info();
  ASSERT_EQ(info.pipeCount, 3u);
  EXPECT_EQ(info.pipes[0].pipeType, PipeTypeInterrupt);
  EXPECT_EQ(info.pipes[1].maxPacketSize, 256u);
  EXPECT_EQ(info.pipes[2].maxTransferSize, 1000u);
  SysHandle pipe = OpenPipe(id, 0x85, SYS_ACCESS_READ, SYS_SHARE_READ);
  EXPECT_NE(pipe, SYS_INVALID_HANDLE);
  Sys_DriverClose(pipe);
  // The new list replaces the default pipes rather than adding to them, so 0x81, which opens in
  // the other tests, is refused even though the device is configured.
  EXPECT_EQ(OpenPipe(id, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ), SYS_INVALID_HANDLE) << "no longer a pipe";
  EXPECT_EQ(MirelSim_SetPipes(id, pipes, 33), -1);
}

TEST_F(ControlRequests, BindingNeedsAConfiguredDeviceAndAPipeOfIt) {
  // The same endpoint opens further down, so the missing configuration is the only reason for this
  // refusal.
  EXPECT_EQ(OpenPipe(id, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ), SYS_INVALID_HANDLE);
  ASSERT_TRUE(Configure(device));
  // The whole address has to match: the device has endpoint 2 as OUT (0x02), which does not make
  // 0x82 one of its pipes.
  EXPECT_EQ(OpenPipe(id, 0x82, SYS_ACCESS_READ, SYS_SHARE_READ), SYS_INVALID_HANDLE);
  SysHandle pipe = OpenPipe(id, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ);
  EXPECT_NE(pipe, SYS_INVALID_HANDLE);
  Sys_DriverClose(pipe);
  // Only the fixture's handle is left, which shows that the two failed opens left none behind.
  EXPECT_EQ(MirelSim_OpenHandles(id), 1u);
}

TEST_F(ControlRequests, AcquisitionBelongsToTheDevice) {
  EXPECT_EQ(MirelSim_IsAcquired(id), 0);
  ASSERT_TRUE(Control(device, IoctlAcquire).ok);
  EXPECT_EQ(MirelSim_IsAcquired(id), 1);
  // The second handle is opened before the first is closed, then takes its place in `device`, so
  // that TearDown closes the one still open and not the closed one again.
  SysHandle other = OpenDevice(id);
  Sys_DriverClose(device);
  device = other;
  EXPECT_EQ(MirelSim_IsAcquired(id), 1) << "closing the handle it was taken on keeps it";
  ASSERT_TRUE(Control(device, IoctlRelease).ok);
  EXPECT_EQ(MirelSim_IsAcquired(id), 0);
}

TEST_F(ControlRequests, DeviceParametersCarryTheRequestTimeout) {
  DeviceParameters parameters{};
  ASSERT_TRUE(Control(device, IoctlGetDeviceParameters, nullptr, 0, &parameters, sizeof parameters).ok);
  EXPECT_EQ(parameters.timeoutMs, 5000u);
  EXPECT_EQ(MirelSim_DriverTimeout(id), 5000u);
  const uint32_t word = parameters.word0;
  // The record just read is sent back with only the timeout changed, so word0 returns as it came;
  // the test compares it with the value read and assumes no fixed one.
  parameters.timeoutMs = 500;
  ASSERT_TRUE(Control(device, IoctlSetDeviceParameters, &parameters, sizeof parameters).ok);
  EXPECT_EQ(MirelSim_DriverTimeout(id), 500u);
  DeviceParameters again{};
  ASSERT_TRUE(Control(device, IoctlGetDeviceParameters, nullptr, 0, &again, sizeof again).ok);
  EXPECT_EQ(again.word0, word);
  EXPECT_EQ(again.timeoutMs, 500u);
}

TEST_F(ControlRequests, VendorRequestsAreLoggedInOrder) {
  ASSERT_TRUE(VendorRequest(device, 0, 1).ok);
  ASSERT_TRUE(VendorRequest(device, 3, 0x809C).ok);
  // The last three values are request 4, value 0x0208 and index 7, which the log must show as its
  // third entry.
  VendorRequestRecord record{0x00010000u, 2, 0, 0, 4, 0x0208, 7};
  ASSERT_TRUE(Control(device, IoctlVendorRequest, &record, sizeof record).ok);
  record.requestType = 1;  // a class request: the device does not take it
  EXPECT_EQ(Control(device, IoctlVendorRequest, &record, sizeof record).error, SYS_ERROR_GEN_FAILURE);

  MirelSimVendorRequest log[3] = {};
  // Four requests were sent but three are logged: the refused class request leaves no entry.
  ASSERT_EQ(MirelSim_VendorRequests(id, log, 3), 3u);
  const MirelSimVendorRequest expected[] = {{0, 1, 0}, {3, 0x809C, 0}, {4, 0x0208, 7}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log[i].request, expected[i].request);
    EXPECT_EQ(log[i].value, expected[i].value);
    EXPECT_EQ(log[i].index, expected[i].index);
  }
  MirelSimVendorRequest first{};
  EXPECT_EQ(MirelSim_VendorRequests(id, &first, 1), 3u) << "the total, whatever the capacity";
  EXPECT_EQ(first.value, 1);
}

// A request the driver must refuse as malformed: code, input size, output size.
struct Malformed {
  // Also becomes the test's name, so it must be unique among the cases and hold only letters,
  // digits and spaces.
  const char* what;
  uint32_t code;
  uint32_t inputSize;
  uint32_t outputSize;
};

class MalformedRequests : public ControlRequests, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedRequests, AreRefusedAsInvalidParameters) {
  uint8_t input[1024] = {};
  uint8_t output[1024] = {};
  const Malformed& m = GetParam();
  // A size of 0 goes with a null pointer, so "descriptor without output" really passes no buffer.
  EXPECT_EQ(Control(device, m.code, m.inputSize ? input : nullptr, m.inputSize, m.outputSize ? output : nullptr,
                    m.outputSize).error,
            SYS_ERROR_INVALID_PARAMETER);
}

// Keep each case wrong in one respect, or a pass no longer shows which check refused it. The
// descriptor request, for example, fails with 7 bytes of input, while the next case sends the full
// 8 and leaves out the output instead.
INSTANTIATE_TEST_SUITE_P(
    Requests, MalformedRequests,
    ::testing::Values(Malformed{"unknown code", 0x80942000u, 0, 0},
                      Malformed{"descriptor request too short", IoctlGetDescriptor, 7, 4096},
                      Malformed{"descriptor without output", IoctlGetDescriptor, 8, 0},
                      Malformed{"configuration without output", IoctlGetConfiguration, 0, 0},
                      Malformed{"configuration with input", IoctlGetConfiguration, 1, 1},
                      Malformed{"configuration record too long", IoctlSetConfiguration, 261, 0},
                      Malformed{"vendor record too short", IoctlVendorRequest, 17, 0},
                      Malformed{"parameters output too small", IoctlGetDeviceParameters, 0, 7},
                      Malformed{"parameters input too long", IoctlSetDeviceParameters, 9, 0},
                      Malformed{"configuration info too small", IoctlGetConfigurationInfo, 0, 775},
                      Malformed{"cycle with input", IoctlCyclePort, 4, 0},
                      Malformed{"bind with two bytes", IoctlBindPipe, 2, 0},
                      Malformed{"acquire with input", IoctlAcquire, 1, 0}),
    [](const ::testing::TestParamInfo<Malformed>& info) {
      std::string name = info.param.what;
      // GoogleTest accepts only letters, digits and underscores in a parameterized test's name, so
      // "unknown code" becomes "unknown_code".
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST_F(ControlRequests, MissingBuffersAndPipeHandlesAreRefused) {
  uint32_t returned = 0;
  // This call and the next pair a null buffer with a size of 1, so a check of the sizes alone
  // would let them through.
  EXPECT_EQ(ErrorOf(Sys_DriverControl(device, IoctlGetConfiguration, nullptr, 0, nullptr, 1, &returned)),
            SYS_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ErrorOf(Sys_DriverControl(device, IoctlBindPipe, nullptr, 1, nullptr, 0, &returned)),
            SYS_ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(Configure(device));
  SysHandle pipe = OpenPipe(id, 0x81, SYS_ACCESS_READ, SYS_SHARE_READ);
  ASSERT_NE(pipe, SYS_INVALID_HANDLE);
  uint8_t value = 0;
  // 0x02 is a real pipe of this device, so the bind below can only be refused because the handle
  // already has a pipe.
  uint8_t endpoint = 0x02;
  // The same request succeeds on a device handle; what is wrong here is the kind of handle.
  EXPECT_EQ(Control(pipe, IoctlGetConfiguration, nullptr, 0, &value, 1).error, SYS_ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Control(pipe, IoctlBindPipe, &endpoint, 1).error, SYS_ERROR_INVALID_PARAMETER) << "bound already";
  Sys_DriverClose(pipe);
}

}  // namespace
