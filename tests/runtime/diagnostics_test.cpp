// SPDX-License-Identifier: MIT
// Diagnostics: location texts, the trace log with its line formats and levels (including the
// level-8 trace of every lock and unlock), and the error report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "probe_classes.h"
#include "runtime/definitions.h"
#include "runtime/diagnostics_settings.h"
#include "runtime/object_lock.h"

namespace {

// Feeds table rows and short call sequences to the diagnostics and compares the exact text that
// comes out: a returned string, lines read back from a trace file, or captured standard error. The
// trace tests share a fixture that gives each of them a file path; a test points the trace there,
// makes its calls and reads the entries back as plain lines. Trace name, level and switch, like
// the switch of the error box, are set through free functions and no teardown resets them, so what
// one test switches on stays on for later tests in the same process.
struct LocationCase {
  const char* operation;
  const char* file;
  int32_t line;
  const char* expected;
};

TEST(DefinitionsLocation, FormatsFileOperationAndLine) {
  const LocationCase cases[] = {
      {"List_Add", "src/containers/list.cpp", 42, "src/containers/list.cpp->List_Add->42"},
      {"F", "a", -2147483647 - 1, "a->F->-2147483648"},  // the longest line number still fits
      {"", "", 0, "->->0"},
      {nullptr, "a.cpp", 1, ""},
      {"F", nullptr, 1, ""},
  };
  // A null operation or file gives an empty text, not a null pointer, so the assertion holds for
  // all the rows. Two empty strings are not the same as null: they still give "->->0". The caller
  // frees each text.
  for (const LocationCase& c : cases) {
    char* location = Definitions_Location(c.operation, c.file, c.line);
    ASSERT_NE(location, nullptr);
    EXPECT_STREQ(location, c.expected);
    Definitions_FreeText(location);
  }
}

// A trace file of its own for each test, removed afterwards.
class TraceTest : public ::testing::Test {
 protected:
  // The test name keeps the tests of one process apart, the thread id keeps apart processes
  // running at the same time. A leftover file is removed because the tests compare the whole
  // content.
  void SetUp() override {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path = std::filesystem::temp_directory_path() /
           ("mirel_trace_" + std::to_string(Sys_ThreadCurrentId()) + "_" + test + ".log");
    std::filesystem::remove(path);
  }
  void TearDown() override { std::filesystem::remove(path); }

  // On a first call the switch comes last, so name and level are in place before anything can be
  // written.
  void EnableTrace(int32_t level) {
    Definitions_TraceFileNameSet(path.string().c_str());
    Definitions_TraceLevelSet(level);
    Definitions_TraceEnabledSet(1);
  }

  // The entries' second lines; every entry's first line must be a ctime stamp.
  std::vector<std::string> EntryLines() {
    // If the trace wrote nothing there is no file; the first getline then fails and the result is
    // empty.
    std::ifstream file(path);
    std::vector<std::string> lines;
    // ctime pads the day with a blank, as in "Thu Jan  1 00:00:00 1970", hence the blank in the
    // class for its first digit.
    const std::regex stamp("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
    std::string line;
    // Lines are taken in pairs. A bad stamp is recorded as a failure but reading goes on, while a
    // missing second line ends it, since the pairing is lost.
    while (std::getline(file, line)) {
      EXPECT_TRUE(std::regex_match(line, stamp)) << line;
      if (!std::getline(file, line)) {
        ADD_FAILURE() << "an entry without its second line";
        break;
      }
      lines.push_back(line);
    }
    return lines;
  }

  std::filesystem::path path;
};

using Lines = std::vector<std::string>;

TEST_F(TraceTest, WritesOneOfFourLinesByWhichTextsArePresent) {
  EnableTrace(8);
  Definitions_Trace(Definitions_Location("Op", "f.cpp", 1), "message", 8);
  Definitions_Trace(Definitions_Location("Op", "f.cpp", 2), nullptr, 8);
  Definitions_Trace(nullptr, "message", 8);
  Definitions_Trace(nullptr, nullptr, 8);
  Definitions_Trace(Definitions_Location(nullptr, nullptr, 0), nullptr, 8);  // empty, yet present
  // The wording depends on which pointers are null, not on which texts are empty. The fifth call
  // has a location of "", so it gives ": " + "" + ":no message", unlike the fourth, which has
  // none.
  EXPECT_EQ(EntryLines(), (Lines{": f.cpp->Op->1: message", ": f.cpp->Op->2:no message",
                                 ": No path: message", ": no path no message ", ": :no message"}));
}

TEST_F(TraceTest, WritesOnlyLevelsUpToTheTraceLevel) {
  struct LevelCase {
    int32_t traceLevel;
    Lines expected;
  };
  // The four calls below have levels 6, 7, 8 and 8, and an entry is written when its level is at
  // most the trace level. Level 6 therefore gives one line, 7 gives two, and 8 gives four, because
  // lock and unlock add one each.
  const LevelCase cases[] = {
      {6, {": e->Enumerate->6: \\\\?\\usb#1"}},
      {7, {": e->Enumerate->6: \\\\?\\usb#1", ": e->Ioctl->7:no message"}},
      {8, {": e->Enumerate->6: \\\\?\\usb#1", ": e->Ioctl->7:no message", ": e->Lock->8:no message",
           ": e->Lock->8:no message"}},
  };
  ObjectLock* lock = Access_LockNew();
  ASSERT_NE(lock, nullptr);
  for (const LevelCase& c : cases) {
    // Entries accumulate in the file, so without this the second round would also find the entry
    // of the first.
    std::filesystem::remove(path);
    EnableTrace(c.traceLevel);
    Definitions_Trace(Definitions_Location("Enumerate", "e", 6), "\\\\?\\usb#1", 6);
    Definitions_Trace(Definitions_Location("Ioctl", "e", 7), nullptr, 7);
    Access_Lock(lock, Definitions_Location("Lock", "e", 8));
    Access_Unlock(lock, Definitions_Location("Lock", "e", 8));
    EXPECT_EQ(EntryLines(), c.expected) << "trace level " << c.traceLevel;
  }
  Access_LockDestroy(&lock);
}

// The first check needs a process in which the switch is still off: name and level are already set
// there, so the switch alone holds the entry back. The second check turns this round, with the
// switch on and the name null.
TEST_F(TraceTest, WritesNothingUnlessEnabledAndNamed) {
  Definitions_TraceLevelSet(8);
  Definitions_TraceFileNameSet(path.string().c_str());
  Definitions_Trace(Definitions_Location("Op", "f.cpp", 1), "message", 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  Definitions_TraceEnabledSet(1);
  Definitions_TraceFileNameSet(nullptr);
  Definitions_Trace(Definitions_Location("Op", "f.cpp", 1), "message", 1);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Level is compared signed.
  EnableTrace(-1);
  // With trace level -1, level 0 is too high and -2 is low enough. An unsigned comparison would
  // read -1 as 4294967295 and let the 0 through.
  Definitions_Trace(nullptr, "message", 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  Definitions_Trace(nullptr, "message", -2);
  EXPECT_EQ(EntryLines(), Lines{": No path: message"});
}

TEST_F(TraceTest, RecordGuardTracesLikeAnExplicitLocation) {
  ObjectHeader* probe = Probe_Create();
  ASSERT_NE(probe, nullptr);
  // The probe is created before the trace goes on and destroyed after the file is read, so the two
  // entries are the lock and the unlock of Probe_ValueSet. Both carry the location of the guard,
  // and kProbeGuardLine must match the line recorded there.
  EnableTrace(8);
  Probe_ValueSet(static_cast<Probe*>(probe->instance), 1, nullptr, nullptr);
  const std::string location =
      ": tests/runtime/probe_classes.cpp->Probe_ValueSet->" + std::to_string(kProbeGuardLine) + ":no message";
  EXPECT_EQ(EntryLines(), (Lines{location, location}));
  probe->Destroy(&probe);
}

TEST_F(TraceTest, TracingKeepsTheLastError) {
  EnableTrace(8);
  Sys_LastErrorSet(SYS_ERROR_DEVICE_NOT_CONNECTED);
  Definitions_Trace(nullptr, "message", 1);
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_DEVICE_NOT_CONNECTED);
  // Shows that an entry really was written; otherwise an unchanged last error would prove nothing.
  EXPECT_EQ(EntryLines().size(), 1u);
}

// The environment is read when the settings are first looked at, so the child process of the
// death test (started afresh, with the environment set here) shows it. The child runs this body
// again up to the death statement and must keep the parent's file name.
TEST_F(TraceTest, EnvironmentSwitchesTheTraceOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child has another thread id and so computes another path. The last argument 0 keeps the
  // inherited value; with 1 the child would write to a file that the parent does not read.
  setenv("MIRELUSB_TRACE_FILE", path.string().c_str(), 0);
  setenv("MIRELUSB_TRACE_LEVEL", "6", 1);
  EXPECT_EXIT(
      {
        Definitions_Trace(nullptr, "six", 6);
        Definitions_Trace(nullptr, "seven", 7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  unsetenv("MIRELUSB_TRACE_FILE");
  unsetenv("MIRELUSB_TRACE_LEVEL");
  // The parent reads what the child wrote: level 6 passes, level 7 is above the limit taken from
  // the environment.
  EXPECT_EQ(EntryLines(), Lines{": No path: six"});
}

// The error report's box is a line on standard error on this platform.
TEST(DefinitionsShowLastError, ShowsTheLastErrorWhenEnabled) {
  Definitions_ErrorBoxEnabledSet(1);
  struct ReportCase {
    uint32_t code;
    const char* hex;
  };
  const ReportCase cases[] = {{SYS_ERROR_FILE_NOT_FOUND, "2"}, {0xABC, "ABC"}};
  for (const ReportCase& c : cases) {
    // The expected wording comes from the same message lookup instead of being spelled out, so the
    // test does not depend on the system's texts.
    WideChar* message = Sys_MessageTextNew(c.code);
    char narrow[256] = {};
    Sys_WideToNarrow(narrow, sizeof narrow, message);
    Sys_MessageTextFree(message);
    ::testing::internal::CaptureStderr();
    // Set just before the report, because the message lookup and the start of the capture may
    // change the last error themselves.
    Sys_LastErrorSet(c.code);
    Definitions_ShowLastError(Definitions_Location("Open", "src/usbio/a.cpp", 9));
    // Read before the captured text is fetched, as that works on files and could change the value.
    const uint32_t after = Sys_LastErrorGet();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("Error: src/usbio/a.cpp->Open->9 failed with error ") + c.hex + ": " + narrow);
    EXPECT_EQ(after, c.code);
  }
}

// Needs a process in which the test above has not run, since that one leaves the box enabled. A
// null location must be accepted as well.
TEST(DefinitionsShowLastError, ShowsNothingByDefault) {
  ::testing::internal::CaptureStderr();
  Sys_LastErrorSet(SYS_ERROR_FILE_NOT_FOUND);
  Definitions_ShowLastError(Definitions_Location("Open", "a.cpp", 9));
  Definitions_ShowLastError(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
