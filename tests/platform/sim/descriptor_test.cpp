// SPDX-License-Identifier: MIT
// The descriptors the devices answer, their overrides, and the serial-number string.
#include <gtest/gtest.h>

#include "sim_support.h"

using namespace simtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Reads USB descriptors from a simulated device through control requests and compares them byte
// for byte, first as the device gives them itself, then after a change of serial number and under
// overrides. The Descriptor helper returns an empty vector when a request fails, and the reason is
// then in the last error. The fixture's serial "MR01" fixes the expected string, and the override
// tests derive from the same fixture. An override lasts until it is set to null, so each test that
// installs one also removes it and checks that the first answer is back.
class Descriptors : public ::testing::Test {
 protected:
  void TearDown() override { Sys_DriverClose(device); }
  int id = simdevices::Add("MR01");
  SysHandle device = OpenDevice(id);
};

TEST_F(Descriptors, DeviceDescriptorNamesTheIdsAndTheSerialString) {
  // Two-byte fields are little-endian: 0x03, 0x04 is vendor id 0x0403 and 0x70, 0x8C is product id
  // 0x8C70. The 3 near the end is the index of the serial-number string, which the tests below
  // read as string 3.
  const Bytes expected = {18, 1, 0x00, 0x02, 0, 0, 0, 8, 0x03, 0x04, 0x70, 0x8C, 0x00, 0x06, 0, 0, 3, 1};
  EXPECT_EQ(Descriptor(device, 1, 0), expected);
}

TEST_F(Descriptors, StringsAreTheLanguageTableAndTheSerialInUtf16) {
  EXPECT_EQ(Descriptor(device, 3, 0), (Bytes{4, 3, 0x09, 0x04}));
  // The first byte counts the two header bytes and two for each character: 2 + 4 * 2 = 10.
  EXPECT_EQ(Descriptor(device, 3, 3), (Bytes{10, 3, 'M', 0, 'R', 0, '0', 0, '1', 0}));
  for (uint8_t index : {1, 2, 4, 255}) {
    EXPECT_TRUE(Descriptor(device, 3, index).empty()) << "string " << int(index);
    EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_GEN_FAILURE);
  }
  EXPECT_TRUE(Descriptor(device, 2, 0).empty()) << "only device and string descriptors";
  EXPECT_TRUE(Descriptor(device, 1, 1).empty());
}

TEST_F(Descriptors, ASmallOutputGetsTheFrontOfTheDescriptor) {
  uint8_t out[4] = {};
  DescriptorRequest request{0, 1, 0, 0};
  Outcome outcome = Control(device, IoctlGetDescriptor, &request, sizeof request, out, sizeof out);
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.returned, 4u);
  // The length byte still gives the full 18 although only 4 bytes were copied, so a caller can
  // tell that the answer was cut.
  EXPECT_EQ(out[0], 18);
}

TEST_F(Descriptors, SerialChangesAndAbsenceShowInTheAnswers) {
  ASSERT_EQ(MirelSim_SetSerial(id, "Z9"), 0);
  EXPECT_EQ(Descriptor(device, 3, 3), (Bytes{6, 3, 'Z', 0, '9', 0}));
  ASSERT_EQ(MirelSim_SetSerial(id, nullptr), 0);
  EXPECT_EQ(Descriptor(device, 1, 0).at(16), 0) << "no serial-number string";
  EXPECT_TRUE(Descriptor(device, 3, 3).empty());
  // The string's length must fit in one byte: 126 characters give 2 + 252 = 254, while 127 would
  // give 256. MirelSim_SetSerial reports the refusal as -1, MirelSim_AddDevice as 0, since its ids
  // are positive.
  EXPECT_EQ(MirelSim_SetSerial(id, std::string(127, 'x').c_str()), -1);
  EXPECT_EQ(MirelSim_AddDevice(simdevices::kVid, simdevices::kPid, std::string(127, 'x').c_str()), 0);
  EXPECT_GT(MirelSim_AddDevice(simdevices::kVid, simdevices::kPid, std::string(126, 'x').c_str()), 0);
}

// Malformed answers a test may make a device give; the driver passes them on as they are.
struct Override {
  const char* name;
  Bytes answer;
};

// A proper device descriptor has 18 bytes, hence the 17 and 19. "wrong_type" carries type 2 where
// 1 belongs, and "length_byte_disagrees" claims 9 bytes but has 6.
const Override kOverrides[] = {
    {"one_byte_short", Bytes(17, 1)},
    {"one_byte_long", Bytes(19, 1)},
    {"wrong_type", {18, 2, 0, 2, 0, 0, 0, 8, 3, 4, 0x70, 0x8C, 0, 6, 0, 0, 3, 1}},
    {"length_byte_disagrees", {9, 3, 'A', 0, 'B', 0}},
    {"empty_string", {2, 3}},
    {"nothing", {}},
};

class DescriptorOverrides : public Descriptors, public ::testing::WithParamInterface<Override> {};

TEST_P(DescriptorOverrides, AreAnsweredByteForByteUntilRestored) {
  const Bytes& answer = GetParam().answer;
  for (uint8_t type : {1, 3}) {
    uint8_t index = type == 1 ? 0 : 3;
    // Read before the override is set, to compare with the answer after it is removed.
    const Bytes original = Descriptor(device, type, index);
    const uint8_t none = 0;  // an empty answer still needs bytes: NULL restores the device's own
    const uint8_t* bytes = answer.empty() ? &none : answer.data();
    ASSERT_EQ(MirelSim_SetDescriptor(id, type, index, bytes, static_cast<uint32_t>(answer.size())), 0);
    DescriptorRequest request{0, type, index, 0};
    Bytes out(DescriptorBufferSize);
    // The request is sent directly because the Descriptor helper returns an empty vector for a
    // failure too, and the "nothing" case must succeed with no bytes.
    Outcome outcome = Control(device, IoctlGetDescriptor, &request, sizeof request, out.data(), DescriptorBufferSize);
    ASSERT_TRUE(outcome.ok);
    out.resize(outcome.returned);
    EXPECT_EQ(out, answer);
    ASSERT_EQ(MirelSim_SetDescriptor(id, type, index, nullptr, 0), 0);
    EXPECT_EQ(Descriptor(device, type, index), original);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, DescriptorOverrides, ::testing::ValuesIn(kOverrides),
                         [](const ::testing::TestParamInfo<Override>& info) { return info.param.name; });

TEST_F(Descriptors, OverridesAreLimitedToTheOutputBuffer) {
  Bytes big(DescriptorBufferSize + 1, 3);
  EXPECT_EQ(MirelSim_SetDescriptor(id, 3, 3, big.data(), static_cast<uint32_t>(big.size())), -1);
  // Four bytes are well within the limit, so only the id can be the cause here.
  EXPECT_EQ(MirelSim_SetDescriptor(99, 3, 3, big.data(), 4), -1) << "unknown device";
}

}  // namespace
