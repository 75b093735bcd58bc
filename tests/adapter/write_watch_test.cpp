// SPDX-License-Identifier: MIT
// The end marks of the write watch: a write asked for before an end of its device's writes, but
// registered only after it, ends at once; one asked for after it, or an end of another device's
// writes, leaves it going.
#include <gtest/gtest.h>

#include "adapter/read_deadline.h"
#include "adapter/write_watch.h"

namespace {

// The watch only tells devices apart; these stand for two.
int deviceA = 0;
int deviceB = 0;
USBDeviceInformation* const kA = reinterpret_cast<USBDeviceInformation*>(&deviceA);
USBDeviceInformation* const kB = reinterpret_cast<USBDeviceInformation*>(&deviceB);

WriteStop BegunWith(const uint32_t* mark) {
  WriteWatchEntry entry{};
  WriteWatch_Begin(&entry, kA, nullptr, kNoTimeLimit, mark);
  return WriteWatch_Finish(&entry);
}

}  // namespace

TEST(WriteWatchMarks, AnEndSinceTheMarkEndsTheWriteAsItBegins) {
  const uint32_t before = WriteWatch_EndMark(kA);
  WriteWatch_EndWrites(kA);
  const uint32_t after = WriteWatch_EndMark(kA);
  EXPECT_NE(after, before);
  EXPECT_EQ(BegunWith(&before), WriteStop::Ended);
  EXPECT_EQ(BegunWith(&after), WriteStop::None);
  EXPECT_EQ(BegunWith(nullptr), WriteStop::None) << "no mark: only ends under way reach it";
  WriteWatch_EndWrites(kB);
  EXPECT_EQ(WriteWatch_EndMark(kA), after);
  EXPECT_EQ(BegunWith(&after), WriteStop::None) << "another device's end";
}
