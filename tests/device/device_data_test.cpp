// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_data.h"

namespace {

// Units of 0x80 and above become a question mark, so 0x00E9 reads as "?" and the expected texts
// can stay plain ASCII.
std::string Narrow(const WideChar* text) {
  std::string result;
  for (; *text != 0; ++text) result += *text < 0x80 ? static_cast<char>(*text) : '?';
  return result;
}

// The size of bytes is passed as the buffer size, while returned is the count the device is said
// to have sent. The two differ on purpose in "count past the buffer", with 4 bytes held and 6
// claimed.
struct StringCase {
  const char* name;
  std::vector<uint8_t> bytes;
  uint32_t returned;
  bool accepted;
  const char* text;
};

// The first two bytes are the length and the type, and the text follows in two-byte units, low
// byte first. With 5 bytes, three are left for text: 'A', 0 and 'B', where the last unit takes a
// zero high byte.
const StringCase kStringCases[] = {
    {"well formed", {6, 3, 'A', 0, 'B', 0}, 6, true, "AB"},
    {"length byte larger than the count", {8, 3, 'A', 0, 'B', 0}, 6, false, ""},
    {"length byte smaller than the count", {4, 3, 'A', 0, 'B', 0}, 6, false, ""},
    {"type not 3", {6, 2, 'A', 0, 'B', 0}, 6, false, ""},
    {"two bytes long", {2, 3}, 2, false, ""},
    {"nothing returned", {0, 3}, 0, false, ""},
    {"count past the buffer", {6, 3, 'A', 0}, 6, false, ""},
    {"odd length: the last byte is a unit", {5, 3, 'A', 0, 'B'}, 5, true, "AB"},
    {"a zero unit ends the text", {8, 3, 'A', 0, 0, 0, 'C', 0}, 8, true, "A"},
    {"non-ASCII unit kept", {4, 3, 0xE9, 0x00}, 4, true, "?"},
};

TEST(DeviceData, StringDescriptorAcceptsOnlyWellFormedAnswers) {
  for (const StringCase& c : kStringCases) {
    // The buffer starts with "xx", so a refused answer matches the expected empty text only if the
    // function cleared it.
    WideChar out[16] = {'x', 'x', 0};
    bool accepted = DeviceData_StringDescriptorText(c.bytes.data(), c.returned,
                                                    static_cast<uint32_t>(c.bytes.size()), out, 16);
    EXPECT_EQ(accepted, c.accepted) << c.name;
    EXPECT_EQ(Narrow(out), c.text) << c.name;
  }
}

TEST(DeviceData, StringDescriptorTextIsCutToTheOutputCapacity) {
  const uint8_t bytes[] = {10, 3, 'A', 0, 'B', 0, 'C', 0, 'D', 0};
  // Room for three units means two characters and the terminator, so "ABCD" is cut to "AB" and the
  // answer still counts as accepted.
  WideChar out[3];
  EXPECT_TRUE(DeviceData_StringDescriptorText(bytes, 10, sizeof bytes, out, 3));
  EXPECT_EQ(Narrow(out), "AB");
  EXPECT_FALSE(DeviceData_StringDescriptorText(bytes, 10, sizeof bytes, out, 0));
  EXPECT_FALSE(DeviceData_StringDescriptorText(bytes, 10, sizeof bytes, nullptr, 3));
  EXPECT_FALSE(DeviceData_StringDescriptorText(nullptr, 10, sizeof bytes, out, 3));
}

TEST(DeviceData, DeviceDescriptorNeedsExactlyEighteenBytes) {
  uint8_t bytes[32];
  // Each byte holds its own index, so finding 17 in out[17] shows that the last descriptor byte
  // arrived, and 0 there shows that a refused call copied nothing into it.
  for (uint8_t i = 0; i < sizeof bytes; ++i) bytes[i] = i;
  for (uint32_t returned : {0u, 17u, 18u, 19u, 32u}) {
    uint8_t out[DeviceDescriptorSize] = {};
    bool accepted = DeviceData_DeviceDescriptor(bytes, returned, sizeof bytes, out);
    EXPECT_EQ(accepted, returned == 18) << returned;
    EXPECT_EQ(out[17], accepted ? 17 : 0) << returned;
  }
  uint8_t out[DeviceDescriptorSize];
  EXPECT_FALSE(DeviceData_DeviceDescriptor(bytes, 18, 17, out)) << "a count that does not fit the buffer";
}

struct ScanCase {
  const char* part;
  uint16_t vid, pid;
};

// Both numbers keep their low 16 bits, so 1234567 gives 0x4567. The product is read only after a
// readable vendor, and a character that is not a hexadecimal digit, such as the final G, ends the
// number.
const ScanCase kScanCases[] = {
    {"VID_0403&PID_8C70", 0x0403, 0x8C70},
    {"VID_25E9&PID_03E8&MI_00", 0x25E9, 0x03E8},
    {"VID_0403", 0x0403, 0},
    {"VID_0403&PID_", 0x0403, 0},
    {"VID_0403&MI_00", 0x0403, 0},
    {"VID_&PID_8C70", 0, 0},
    {"VID_XYZ", 0, 0},
    {"PID_8C70&VID_0403", 0, 0},
    {"XVID_0403&PID_8C70", 0, 0},
    {"VID_1234567&PID_ABCDEF", 0x4567, 0xCDEF},
    {"VID_0403&PID_8C70G", 0x0403, 0x8C70},
    {"", 0, 0},
};

TEST(DeviceData, ScanVidPidReadsTheHexadecimalIds) {
  for (const ScanCase& c : kScanCases) {
    // Neither starting value is an expected result, so an output left unwritten fails the check.
    uint16_t vid = 0xEEEE;
    uint16_t pid = 0xEEEE;
    DeviceData_ScanVidPid(c.part, &vid, &pid);
    EXPECT_EQ(vid, c.vid) << c.part;
    EXPECT_EQ(pid, c.pid) << c.part;
  }
  uint16_t vid = 1;
  // A null text still sets the vendor to zero, and a null output pointer is allowed.
  DeviceData_ScanVidPid(nullptr, &vid, nullptr);
  EXPECT_EQ(vid, 0);
}

// Only the pipe records that the driver returned whole count, however many it claims.
TEST(DeviceData, PipeCountKeepsToTheReturnedRecords) {
  constexpr uint32_t kFirstPipe = 264;  // the header and the groups come first
  constexpr uint32_t kPipe = sizeof(PipeInfo);
  struct Case {
    uint32_t claimed, returned, counted;
  };
  // One byte short of two records leaves one whole record, and 8 returned bytes end before the
  // first. A claim of 33 is held to 32, even when the returned count is just as inflated.
  const Case cases[] = {{2, sizeof(ConfigurationInfo), 2},   {2, kFirstPipe + 2 * kPipe, 2},
                        {2, kFirstPipe + 2 * kPipe - 1, 1}, {2, kFirstPipe, 0},
                        {2, 8, 0},                          {33, sizeof(ConfigurationInfo), 32},
                        {0xFFFFFFFF, 0xFFFFFFFF, 32},       {0, sizeof(ConfigurationInfo), 0}};
  for (const Case& c : cases) {
    ConfigurationInfo info{};
    info.pipeCount = c.claimed;
    EXPECT_EQ(DeviceData_PipeCount(&info, c.returned), c.counted) << c.claimed << " claimed, " << c.returned << " returned";
  }
  EXPECT_EQ(DeviceData_PipeCount(nullptr, sizeof(ConfigurationInfo)), 0u);
}

}  // namespace
