// SPDX-License-Identifier: MIT
// Handles the Win32 way: FT_W32_CreateFile by each open flag, overlapped or not, its failures
// with their reasons, the last error of each handle, and what a handle answers once it was
// closed or its device left.
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "support/w32_fixture.h"

namespace {

class W32Handles : public W32Test {
 protected:
  void SetUp() override {
    id_ = AddDevice("W32HANDLE");
    ASSERT_EQ(MirelSim_SetProduct(id_, "Mirel W32 Cable"), 0);
    other_ = AddDevice("W32OTHER");
    ASSERT_EQ(CreateList(), 2u);
    for (const FT_DEVICE_LIST_INFO_NODE& node : ListAll()) {
      if (std::string(node.SerialNumber) == "W32HANDLE") location_ = node.LocId;
    }
  }

  int id_ = 0;
  int other_ = 0;
  DWORD location_ = 0;
};

// Whether the handle serves a call: the modem status of its device.
bool Serves(FT_HANDLE handle) {
  DWORD status = 0;
  return FT_W32_GetCommModemStatus(handle, &status) != FALSE;
}

}  // namespace

TEST_F(W32Handles, OpensByEachFlagOverlappedOrNot) {
  const uintptr_t location = location_;
  struct Case {
    const char* name;
    const void* name_or_location;
    DWORD flag;
  };
  const Case cases[] = {
      {"serial number", "W32HANDLE", FT_OPEN_BY_SERIAL_NUMBER},
      {"description", "Mirel W32 Cable", FT_OPEN_BY_DESCRIPTION},
      {"location", reinterpret_cast<const void*>(location), FT_OPEN_BY_LOCATION},
  };
  for (const Case& c : cases) {
    for (bool overlapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (overlapped ? ", overlapped" : ""));
      const FT_HANDLE handle = CreateFile(c.name_or_location, c.flag, overlapped);
      ASSERT_NE(handle, INVALID_HANDLE_VALUE) << FT_W32_GetLastError(INVALID_HANDLE_VALUE);
      EXPECT_TRUE(Serves(handle));
      EXPECT_EQ(FT_W32_GetLastError(handle), DWORD{ERROR_SUCCESS});
      EXPECT_TRUE(FT_W32_CloseHandle(handle));
      EXPECT_FALSE(Serves(handle)) << "closed";
      EXPECT_EQ(FT_W32_GetLastError(handle), DWORD{ERROR_INVALID_HANDLE});
    }
  }
}

// A failed open gives INVALID_HANDLE_VALUE, never a handle, and its reason for
// FT_W32_GetLastError of that value.
TEST_F(W32Handles, AFailedOpenSaysWhy) {
  const FT_HANDLE open = CreateFile("W32HANDLE", FT_OPEN_BY_SERIAL_NUMBER, false);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  struct Case {
    const char* name;
    const void* name_or_location;
    DWORD attributes;
    DWORD error;
  };
  const Case cases[] = {
      {"no device with that serial number", "NOSUCH", FT_OPEN_BY_SERIAL_NUMBER, ERROR_FILE_NOT_FOUND},
      {"no device with that description", "Mirel", FT_OPEN_BY_DESCRIPTION, ERROR_FILE_NOT_FOUND},
      {"no device at that location", reinterpret_cast<const void*>(uintptr_t{0xFFFF}), FT_OPEN_BY_LOCATION,
       ERROR_FILE_NOT_FOUND},
      {"open already", "W32HANDLE", FT_OPEN_BY_SERIAL_NUMBER, ERROR_ACCESS_DENIED},
      {"no open flag", "W32OTHER", 0, ERROR_INVALID_PARAMETER},
      {"two open flags", "W32OTHER", FT_OPEN_BY_SERIAL_NUMBER | FT_OPEN_BY_DESCRIPTION, ERROR_INVALID_PARAMETER},
      {"no name", nullptr, FT_OPEN_BY_SERIAL_NUMBER, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CreateFile(c.name_or_location, c.attributes, false), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FT_W32_GetLastError(INVALID_HANDLE_VALUE), c.error);
  }
  EXPECT_TRUE(Serves(open)) << "the open handle is untouched";

  // The device refuses the requests that raise its lines: nothing stays open.
  ASSERT_EQ(MirelSim_FailIoctl(other_, DriverCode::VendorRequest, 1), 0);
  EXPECT_EQ(CreateFile("W32OTHER", FT_OPEN_BY_SERIAL_NUMBER, false), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FT_W32_GetLastError(INVALID_HANDLE_VALUE), DWORD{ERROR_GEN_FAILURE});
  const FT_HANDLE other = CreateFile("W32OTHER", FT_OPEN_BY_SERIAL_NUMBER, false);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << "the failed open closed the device again";
}

// Each handle keeps the last error of its own calls; a success leaves it as it was.
TEST_F(W32Handles, EachHandleKeepsItsLastError) {
  const FT_HANDLE a = CreateFile("W32HANDLE", FT_OPEN_BY_SERIAL_NUMBER, false);
  const FT_HANDLE b = CreateFile("W32OTHER", FT_OPEN_BY_SERIAL_NUMBER, false);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(FT_W32_PurgeComm(a, 0));
  EXPECT_FALSE(FT_W32_SetCommMask(b, 0x8000));
  ASSERT_EQ(MirelSim_FailIoctl(id_, DriverCode::VendorRequest, 1), 0);
  EXPECT_FALSE(FT_W32_SetCommBreak(a));
  EXPECT_TRUE(Serves(a));
  EXPECT_EQ(FT_W32_GetLastError(a), DWORD{ERROR_GEN_FAILURE});
  EXPECT_EQ(FT_W32_GetLastError(b), DWORD{ERROR_INVALID_PARAMETER});
  int notAHandle = 0;
  EXPECT_FALSE(Serves(&notAHandle));
  EXPECT_EQ(FT_W32_GetLastError(&notAHandle), DWORD{ERROR_INVALID_HANDLE}) << "kept for the thread";
  EXPECT_EQ(FT_W32_GetLastError(a), DWORD{ERROR_GEN_FAILURE});
}

// A handle whose device left answers ERROR_DEVICE_NOT_CONNECTED until it is closed, which
// releases it; the device, once back, opens again.
TEST_F(W32Handles, AHandleWhoseDeviceLeftSaysSoUntilClosed) {
  const FT_HANDLE handle = CreateFile("W32HANDLE", FT_OPEN_BY_SERIAL_NUMBER, true);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ASSERT_EQ(MirelSim_Unplug(id_), 0);
  Settle();
  EXPECT_FALSE(Serves(handle));
  EXPECT_EQ(FT_W32_GetLastError(handle), DWORD{ERROR_DEVICE_NOT_CONNECTED});
  DWORD written = 0;
  EXPECT_FALSE(FT_W32_WriteFile(handle, const_cast<char*>("x"), 1, &written, nullptr));
  EXPECT_EQ(FT_W32_GetLastError(handle), DWORD{ERROR_DEVICE_NOT_CONNECTED});
  EXPECT_TRUE(FT_W32_CloseHandle(handle));
  EXPECT_FALSE(FT_W32_CloseHandle(handle));
  EXPECT_EQ(FT_W32_GetLastError(handle), DWORD{ERROR_INVALID_HANDLE});
  ASSERT_EQ(MirelSim_Plug(id_), 0);
  Settle();
  ASSERT_TRUE(WaitUntil([&] {
    DWORD count = 0;
    return FT_CreateDeviceInfoList(&count) == FT_OK && count == 2;
  }));
  const FT_HANDLE again = CreateFile("W32HANDLE", FT_OPEN_BY_SERIAL_NUMBER, false);
  EXPECT_EQ(again, handle) << "the device's own handle";
  EXPECT_TRUE(Serves(again));
}

// A device opened with FT_OpenEx serves the Win32-style calls as well.
TEST_F(W32Handles, ADeviceOpenedTheD2xxWayServesThem) {
  const FT_HANDLE handle = Open("W32HANDLE");
  EXPECT_TRUE(Serves(handle));
  EXPECT_TRUE(FT_W32_CloseHandle(handle));
  EXPECT_EQ(FT_Close(handle), FT_INVALID_HANDLE) << "closed by FT_W32_CloseHandle";
}

// A handle another thread closed: the OVERLAPPED of an operation the close ended still gives
// its result (Windows reads it from the OVERLAPPED alone), and a call that comes after the close
// finds the handle closed.
TEST_F(W32Handles, AHandleAnotherThreadClosedGivesWhatTheCloseEndedAndRefusesNewCalls) {
  const FT_HANDLE handle = CreateFile("W32HANDLE", FT_OPEN_BY_SERIAL_NUMBER, true);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(FT_W32_SetCommMask(handle, EV_RXCHAR));
  HostOverlapped wait;
  ULONG events = 0;
  ASSERT_FALSE(FT_W32_WaitCommEvent(handle, &events, &wait.overlapped));
  ASSERT_EQ(FT_W32_GetLastError(handle), DWORD{ERROR_IO_PENDING});
  std::thread([handle] { EXPECT_TRUE(FT_W32_CloseHandle(handle)); }).join();
  ASSERT_TRUE(wait.event.WaitFor(5000));
  DWORD ignored = 0;
  EXPECT_FALSE(FT_W32_GetOverlappedResult(handle, &wait.overlapped, &ignored, TRUE));
  EXPECT_EQ(FT_W32_GetLastError(handle), DWORD{ERROR_OPERATION_ABORTED});
  char byte = 'x';
  DWORD moved = 0;
  FTCOMSTAT status{};
  HostOverlapped later;
  const std::pair<const char*, std::function<BOOL()>> calls[] = {
      {"WaitCommEvent", [&] { return FT_W32_WaitCommEvent(handle, &events, &later.overlapped); }},
      {"ReadFile", [&] { return FT_W32_ReadFile(handle, &byte, 1, &moved, &later.overlapped); }},
      {"WriteFile", [&] { return FT_W32_WriteFile(handle, &byte, 1, &moved, nullptr); }},
      {"ClearCommError", [&] { return FT_W32_ClearCommError(handle, &moved, &status); }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.first);
    EXPECT_FALSE(call.second());
    EXPECT_EQ(FT_W32_GetLastError(handle), DWORD{ERROR_INVALID_HANDLE});
  }
}
