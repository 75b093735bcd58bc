// SPDX-License-Identifier: MIT
// The location a host reads in LocId, from the interface path the backend gives a device: the bus
// number times 0x100 plus the port chain, one hex digit per port.
#include <gtest/gtest.h>

#include <string>

#include "seam/driver_port.h"

namespace {

struct LocationCase {
  const char* instance;  // the path's third part
  uint32_t location;
};

const LocationCase kLocations[] = {
    {"1-4", 0x104}, {"1-4.2", 0x142}, {"2-1.3", 0x213}, {"3-0", 0x300},
    {"sim0001", 0}, {"1", 0}, {"", 0}, {"1-x", 0},
};

std::u16string PathOf(const std::string& instance) {
  const std::string narrow = "\\\\?\\usb#vid_0403&pid_8c70#" + instance + "#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}";
  return std::u16string(narrow.begin(), narrow.end());
}

}  // namespace

TEST(LibusbLocation, FromTheInterfacePath) {
  for (const LocationCase& c : kLocations) {
    SCOPED_TRACE(c.instance);
    EXPECT_EQ(Sys_DriverLocationId(PathOf(c.instance).c_str()), c.location);
  }
  EXPECT_EQ(Sys_DriverLocationId(nullptr), 0u);
  EXPECT_EQ(Sys_DriverLocationId(u"\\\\?\\usb#vid_0403"), 0u);
}
