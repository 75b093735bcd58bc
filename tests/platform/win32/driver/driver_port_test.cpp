// SPDX-License-Identifier: MIT
// The driver port on Windows, against objects that every system has: a named pipe stands in for
// a bound pipe handle (reads, writes, control requests, cancelling), and a plain file for the
// access and sharing that an open asks for.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "seam/driver_port.h"
#include "seam/kernel.h"

namespace {

// A control code that named pipes answer: peek at the bytes waiting, without taking them. The
// output starts with a 16-byte header (state, bytes available, ...), the bytes follow.
const uint32_t pipePeek = 0x0011400Cu;
const uint32_t peekHeaderSize = 16;

const WideChar* Wide(const std::wstring& text) {
  return reinterpret_cast<const WideChar*>(text.c_str());
}

// A name of this process and test, so that programs running at the same time do not meet.
std::wstring UniqueName(const wchar_t* prefix) {
  const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return prefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::wstring(test.begin(), test.end());
}

class DriverPortPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring path = UniqueName(L"\\\\.\\pipe\\mirel-port-");
    server = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                              512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    client = Sys_DriverOpen(Wide(path), SYS_ACCESS_READ | SYS_ACCESS_WRITE, 0);
    ASSERT_NE(client, SYS_INVALID_HANDLE) << Sys_LastErrorGet();
  }
  void TearDown() override {
    if (client != SYS_INVALID_HANDLE) Sys_DriverClose(client);
    if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
  }
  void ServerSends(const char* bytes) {
    DWORD sent = 0;
    ASSERT_TRUE(WriteFile(server, bytes, static_cast<DWORD>(std::strlen(bytes)), &sent, nullptr));
  }

  HANDLE server = INVALID_HANDLE_VALUE;
  SysHandle client = SYS_INVALID_HANDLE;
};

TEST_F(DriverPortPipe, WriteAndReadMoveTheBytes) {
  uint32_t sent = 0;
  ASSERT_TRUE(Sys_DriverWrite(client, "ping", 4, &sent));
  EXPECT_EQ(sent, 4u);
  char arrived[8] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(server, arrived, sizeof arrived, &got, nullptr));
  EXPECT_EQ(std::string(arrived, got), "ping");

  ServerSends("pong!");
  char read[16] = {};
  uint32_t count = 0;
  ASSERT_TRUE(Sys_DriverRead(client, read, sizeof read, 0, &count));
  EXPECT_EQ(std::string(read, count), "pong!");
}

TEST_F(DriverPortPipe, ControlHandsCodeAndOutputBufferToTheSystem) {
  ServerSends("hello");
  unsigned char output[64] = {};
  uint32_t returned = 0;
  ASSERT_TRUE(Sys_DriverControl(client, pipePeek, nullptr, 0, output, sizeof output, &returned));
  EXPECT_EQ(returned, peekHeaderSize + 5);
  EXPECT_EQ(std::memcmp(output + peekHeaderSize, "hello", 5), 0);

  // A code of the vendor driver means nothing to a pipe: refused, nothing returned.
  returned = 99;
  EXPECT_FALSE(Sys_DriverControl(client, 0x80942018u, nullptr, 0, output, 1, &returned));
  EXPECT_EQ(returned, 0u);
  EXPECT_NE(Sys_LastErrorGet(), 0u);
}

// A read's own bound cancels it when nothing comes: it fails with SYS_ERROR_WAIT_TIMEOUT, and the
// handle reads on.
TEST_F(DriverPortPipe, AReadEndsOnItsOwnBound) {
  char buffer[8] = {};
  uint32_t count = 7;
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(Sys_DriverRead(client, buffer, sizeof buffer, 100, &count));
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_WAIT_TIMEOUT);
  EXPECT_EQ(count, 0u);
  EXPECT_GE(GetTickCount64() - start, 90u);
  ServerSends("late");
  ASSERT_TRUE(Sys_DriverRead(client, buffer, sizeof buffer, 100, &count));
  EXPECT_EQ(std::string(buffer, count), "late");
}

struct BlockedRead {
  SysHandle handle;
  bool done;
  uint32_t error;
};

uint32_t ReadOnce(void* parameter) {
  BlockedRead* read = static_cast<BlockedRead*>(parameter);
  char buffer[8];
  uint32_t got = 0;
  read->done = Sys_DriverRead(read->handle, buffer, sizeof buffer, 0, &got);
  read->error = Sys_LastErrorGet();
  return 0;
}

TEST_F(DriverPortPipe, CancelEndsAReadBlockedOnAnotherThread) {
  EXPECT_TRUE(Sys_DriverCancel(client));  // nothing pending
  BlockedRead read = {client, true, 0};
  SysThread* reader = Sys_ThreadStart(ReadOnce, &read, nullptr);
  ASSERT_NE(reader, nullptr);
  const HANDLE readerThread = reinterpret_cast<HANDLE>(reader);
  // The read may not have begun when the first cancel comes: cancel until the reader has ended.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    ASSERT_TRUE(Sys_DriverCancel(client));
    if (WaitForSingleObject(readerThread, 10) == WAIT_OBJECT_0) break;
  }
  if (WaitForSingleObject(readerThread, 0) != WAIT_OBJECT_0) {
    ServerSends("x");  // let the reader end before the failure is reported
    WaitForSingleObject(readerThread, INFINITE);
    ADD_FAILURE() << "the read was not cancelled";
  }
  Sys_ThreadRelease(reader);
  EXPECT_FALSE(read.done);
  EXPECT_EQ(read.error, SYS_ERROR_OPERATION_ABORTED);

  // The handle stays open.
  uint32_t sent = 0;
  EXPECT_TRUE(Sys_DriverWrite(client, "ok", 2, &sent));
}

TEST_F(DriverPortPipe, AClosedOrInvalidHandleIsRefused) {
  ASSERT_TRUE(Sys_DriverClose(client));
  const SysHandle closed = client;
  client = SYS_INVALID_HANDLE;
  for (SysHandle handle : {closed, SYS_INVALID_HANDLE, static_cast<SysHandle>(nullptr)}) {
    char buffer[4] = {};
    uint32_t count = 7;
    EXPECT_FALSE(Sys_DriverRead(handle, buffer, sizeof buffer, 0, &count));
    EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_INVALID_HANDLE);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(Sys_DriverWrite(handle, buffer, sizeof buffer, &count));
    EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_INVALID_HANDLE);
    EXPECT_FALSE(Sys_DriverControl(handle, pipePeek, nullptr, 0, buffer, sizeof buffer, &count));
    EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_INVALID_HANDLE);
    EXPECT_FALSE(Sys_DriverCancel(handle));
    EXPECT_FALSE(Sys_DriverClose(handle));
  }
}

class DriverPortFile : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    path = folder + UniqueName(L"mirel-port-") + L".bin";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  void TearDown() override { DeleteFileW(path.c_str()); }

  std::wstring path;
};

TEST_F(DriverPortFile, OpenNeverCreatesAPath) {
  const std::wstring missing = path + L".missing";
  EXPECT_EQ(Sys_DriverOpen(Wide(missing), SYS_ACCESS_READ | SYS_ACCESS_WRITE, 0),
            SYS_INVALID_HANDLE);
  EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Sys_DriverOpen(nullptr, SYS_ACCESS_READ, 0), SYS_INVALID_HANDLE);
}

// The access and sharing of an open are the caller's: a handle opened for reading refuses
// writes, and the sharing decides whether a second open with write access gets in.
TEST_F(DriverPortFile, AccessAndSharingAreTheCallers) {
  const struct Case {
    uint32_t access;
    uint32_t share;
    bool writeAllowed;
    bool secondWriterAllowed;
  } cases[] = {
      {SYS_ACCESS_READ, SYS_SHARE_READ, false, false},
      {SYS_ACCESS_READ, SYS_SHARE_READ | SYS_SHARE_WRITE, false, true},
      {SYS_ACCESS_WRITE, SYS_SHARE_WRITE, true, true},
      {SYS_ACCESS_READ | SYS_ACCESS_WRITE, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "access " << std::hex << c.access << " share " << c.share);
    const SysHandle handle = Sys_DriverOpen(Wide(path), c.access, c.share);
    ASSERT_NE(handle, SYS_INVALID_HANDLE) << Sys_LastErrorGet();
    uint32_t sent = 0;
    EXPECT_EQ(Sys_DriverWrite(handle, "abc", 3, &sent), c.writeAllowed);
    if (!c.writeAllowed) {
      EXPECT_EQ(Sys_LastErrorGet(), SYS_ERROR_ACCESS_DENIED);
    }
    const SysHandle second =
        Sys_DriverOpen(Wide(path), SYS_ACCESS_WRITE, SYS_SHARE_READ | SYS_SHARE_WRITE);
    EXPECT_EQ(second != SYS_INVALID_HANDLE, c.secondWriterAllowed);
    if (second != SYS_INVALID_HANDLE) Sys_DriverClose(second);
    EXPECT_TRUE(Sys_DriverClose(handle));
  }
}

// A path that names no device the system knows has no location (the devices it knows are the
// emulated driver's, reached by the native library's export tests).
TEST(DriverPortLocation, IsNoneForAPathOfNoKnownDevice) {
  const std::wstring longInstance(300, L'A');
  const std::wstring paths[] = {
      L"",
      L"\\\\?\\USB#VID_0403&PID_8C70#NOCLASS",
      L"\\\\?\\USB#VID_0403&PID_8C70#NOSUCH#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}",
      L"\\\\?\\USB#VID_0403&PID_8C70#" + longInstance + L"#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}",
      L"#{71eb029c-f3b9-4dd0-ab79-4e5f98801074}",
  };
  for (const std::wstring& path : paths) {
    SCOPED_TRACE(::testing::Message() << path.size() << " characters");
    EXPECT_EQ(Sys_DriverLocationId(Wide(path)), 0u);
  }
  EXPECT_EQ(Sys_DriverLocationId(nullptr), 0u);
}

}  // namespace
