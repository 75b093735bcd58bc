// SPDX-License-Identifier: MIT
// A Windows host program of the library, linked to its import library: the D2XX calls end to end.
// Built twice: on MirelUsb-sim.dll, whose simulated bus posts its plug events to the library's
// notification window, and on the native MirelUsb.dll with MirelSim-driver.dll, whose devices sit
// behind the emulated driver (run by scripts/with-emulated-driver): SetupAPI lists them, the
// system announces them, and every request goes through the system's file calls. The whole
// program is one process, so device handling is set up once and every case works on devices of
// its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ftd2xx.h"
#include "mirelsim.h"
#include "mirelusb.h"
#include "seam/driver_ioctl.h"
#include "support/win32/host_bus_test.h"

extern "C" DWORD HostHeaders_LibraryVersion(void);

namespace {

using Clock = std::chrono::steady_clock;

class SimHost : public HostBusTest {
 protected:
  // A new device of the first default pair, with a serial number of its own, made ready.
  void SetUp() override {
    static int devices = 0;
    serial_ = "WIN" + std::to_string(++devices);
    id_ = AddDevice(serial_.c_str());
    ASSERT_GT(id_, 0);
    ASSERT_NO_FATAL_FAILURE(Settle());
  }

  // The serial numbers of the listed devices; listing gives each its line settings.
  static std::vector<std::string> Listed() {
    DWORD count = 0;
    EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    std::vector<FT_DEVICE_LIST_INFO_NODE> nodes(count + 1);
    EXPECT_EQ(FT_GetDeviceInfoList(nodes.data(), &count), FT_OK);
    std::vector<std::string> serials;
    for (DWORD i = 0; i < count; ++i) {
      EXPECT_EQ(nodes[i].Flags, 1u) << "a ready device holds its device handle";
      serials.emplace_back(nodes[i].SerialNumber, strnlen(nodes[i].SerialNumber, 16));
    }
    return serials;
  }
  bool IsListed() const {
    const std::vector<std::string> serials = Listed();
    return std::find(serials.begin(), serials.end(), serial_) != serials.end();
  }

  // Lists the device and opens it by its serial number; loopback on, short read timeouts.
  FT_HANDLE Open() const {
    EXPECT_TRUE(IsListed()) << serial_;
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_OpenEx(const_cast<char*>(serial_.c_str()), FT_OPEN_BY_SERIAL_NUMBER, &handle),
              FT_OK);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(MirelSim_SetLoopback(id_, 1), 0);
    EXPECT_EQ(FT_SetTimeouts(handle, 200, 200), FT_OK);
    return handle;
  }

  std::string serial_;
  int id_ = 0;
};

std::vector<unsigned char> Pattern(size_t length) {
  std::vector<unsigned char> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + i / 256);
  return bytes;
}

// Writes the bytes and reads them back from the loopback until they all came or a read brought
// none.
std::vector<unsigned char> RoundTrip(FT_HANDLE handle, std::vector<unsigned char> bytes) {
  DWORD count = 0;
  EXPECT_EQ(FT_Write(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &count), FT_OK);
  EXPECT_EQ(count, bytes.size());
  std::vector<unsigned char> back(bytes.size());
  size_t got = 0;
  while (got < back.size()) {
    EXPECT_EQ(FT_Read(handle, back.data() + got, static_cast<DWORD>(back.size() - got), &count),
              FT_OK);
    if (count == 0) break;
    got += count;
  }
  back.resize(got);
  return back;
}

TEST_F(SimHost, ListsEveryAddedDeviceAndAHostInCReachesIt) {
  const int second = AddDevice("WIN-SECOND", simdevices::kSecondVid, simdevices::kSecondPid);
  ASSERT_GT(second, 0);
  Settle();
  const std::vector<std::string> serials = Listed();
  EXPECT_NE(std::find(serials.begin(), serials.end(), serial_), serials.end());
  EXPECT_NE(std::find(serials.begin(), serials.end(), "WIN-SECOND"), serials.end());
  // A C host that includes <windows.h> and then the public headers calls through them.
  EXPECT_EQ(HostHeaders_LibraryVersion(), 0x00010603u);
}

// The same handle every time; a close keeps the device listed; a serial number that nobody has
// opens nothing.
TEST_F(SimHost, OpensBySerialNumberAndCloses) {
  const FT_HANDLE handle = Open();
  EXPECT_EQ(Open(), handle);
  ASSERT_EQ(FT_Close(handle), FT_OK);
  EXPECT_EQ(FT_SetBaudRate(handle, FT_BAUD_9600), FT_INVALID_HANDLE) << "closed";
  EXPECT_EQ(Open(), handle);
  EXPECT_EQ(FT_SetBaudRate(handle, FT_BAUD_9600), FT_OK);
  FT_HANDLE none = handle;
  EXPECT_EQ(FT_OpenEx(const_cast<char*>("WIN-NOBODY"), FT_OPEN_BY_SERIAL_NUMBER, &none),
            FT_IO_ERROR);
  EXPECT_EQ(none, nullptr);
}

// Each line setting, as the device recorded its vendor request.
TEST_F(SimHost, LineSettingsSendTheirVendorRequests) {
  const FT_HANDLE handle = Open();
  struct Case {
    const char* name;
    FT_STATUS (*apply)(FT_HANDLE);
    FT_STATUS status;
    std::vector<MirelSimVendorRequest> sent;
  } cases[] = {
      {"9600 baud", [](FT_HANDLE h) { return FT_SetBaudRate(h, 9600); }, FT_OK, {{3, 0x4138, 0}}},
      {"14400 baud", [](FT_HANDLE h) { return FT_SetBaudRate(h, 14400); }, FT_INVALID_BAUD_RATE,
       {}},
      {"7 bits, odd", [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, 7, 0, 1); }, FT_OK,
       {{4, 0x0107, 0}}},
      {"XON/XOFF", [](FT_HANDLE h) { return FT_SetFlowControl(h, FT_FLOW_XON_XOFF, 0x11, 0x13); },
       FT_OK, {{2, 0x1311, 0x0400}}},
      {"timeouts", [](FT_HANDLE h) { return FT_SetTimeouts(h, 100, 500); }, FT_OK, {{9, 16, 0}}},
      {"reset", [](FT_HANDLE h) { return FT_ResetDevice(h); }, FT_OK,
       {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = VendorRequests(id_).size();
    EXPECT_EQ(c.apply(handle), c.status);
    const std::vector<MirelSimVendorRequest> all = VendorRequests(id_);
    EXPECT_EQ(std::vector<MirelSimVendorRequest>(all.begin() + before, all.end()), c.sent);
  }
  EXPECT_EQ(MirelSim_DriverTimeout(id_), 500u);
}

// Around the 62 data bytes of a packet and the 4096 bytes of a transfer.
TEST_F(SimHost, LoopbackCarriesEveryByte) {
  const FT_HANDLE handle = Open();
  for (size_t size : {1, 62, 63, 4096}) {
    const std::vector<unsigned char> bytes = Pattern(size);
    EXPECT_EQ(RoundTrip(handle, bytes), bytes) << size << " bytes";
  }
}

// At 300 baud a write waits two characters' time (73 ms) after a read. The read below returns
// at once with the byte that waits for it, so the time from its start bounds the gap from below.
// The library counts the gap in the system's tick, which advances in steps of up to 16 ms.
TEST_F(SimHost, AWriteWaitsTwoCharactersAfterARead) {
  const FT_HANDLE handle = Open();
  ASSERT_EQ(FT_SetBaudRate(handle, FT_BAUD_300), FT_OK);
  unsigned char byte = 0xA5;
  DWORD count = 0;
  ASSERT_EQ(FT_Write(handle, &byte, 1, &count), FT_OK);  // it comes back at once
  const Clock::time_point readStarted = Clock::now();
  ASSERT_EQ(FT_Read(handle, &byte, 1, &count), FT_OK);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(FT_Write(handle, &byte, 1, &count), FT_OK);
  const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - readStarted);
  std::printf("write after read at 300 baud: %lld ms\n", static_cast<long long>(gap.count()));
  EXPECT_GE(gap.count(), 73 - 16);
}

// The record stays while the device is away: unplugged it is no longer listed and its handle
// no longer serves; plugged in again it is listed and opens and carries bytes again.
TEST_F(SimHost, UnplugAndPlugInAgain) {
  const FT_HANDLE handle = Open();
  ASSERT_EQ(MirelSim_Unplug(id_), 0);
  Settle();
  EXPECT_FALSE(IsListed());
  EXPECT_EQ(FT_SetBaudRate(handle, FT_BAUD_9600), FT_INVALID_HANDLE);
  ASSERT_EQ(MirelSim_Plug(id_), 0);
  Settle();
  EXPECT_EQ(Open(), handle);
  EXPECT_EQ(RoundTrip(handle, Pattern(100)), Pattern(100));
}

// A read that waits for bytes that never come (no read timeout) fails without a byte when the
// device leaves, and when another thread closes the device (its pending transfer is cancelled).
void ExpectBlockingReadEndedBy(FT_HANDLE handle, int id, const std::function<void()>& end) {
  ASSERT_EQ(FT_SetTimeouts(handle, 0xFFFFFFFF, 0), FT_OK);
  FT_STATUS status = FT_OK;
  DWORD count = 0xFFFF;
  std::thread reader([&] {
    unsigned char buffer[16];
    status = FT_Read(handle, buffer, sizeof buffer, &count);
  });
  while (MirelSim_PendingTransfers(id, simdevices::kInPipe) == 0) Sleep(1);
  end();
  reader.join();
  EXPECT_EQ(status, FT_IO_ERROR);
  EXPECT_EQ(count, 0u);
}

TEST_F(SimHost, UnplugEndsABlockingRead) {
  ExpectBlockingReadEndedBy(Open(), id_, [this] { EXPECT_EQ(MirelSim_Unplug(id_), 0); });
  Settle();
}

TEST_F(SimHost, CloseEndsABlockingRead) {
  const FT_HANDLE handle = Open();
  ExpectBlockingReadEndedBy(handle, id_, [handle] { EXPECT_EQ(FT_Close(handle), FT_OK); });
}

}  // namespace

namespace {

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A read ends once no new byte came within the read timeout: with nothing to read it brings
// none, with a few bytes waiting it brings those. Bounded from below only, by the timeout less
// one step of the system's tick.
TEST_F(SimHost, AReadEndsWhenTheReadTimeoutPassesWithoutAByte) {
  const FT_HANDLE handle = Open();
  ASSERT_EQ(MirelSim_SetLoopback(id_, 0), 0);
  ASSERT_EQ(FT_SetTimeouts(handle, 100, 100), FT_OK);
  const std::vector<unsigned char> cases[] = {{}, {0x10, 0x20, 0x30}};
  for (const std::vector<unsigned char>& waiting : cases) {
    SCOPED_TRACE(waiting.size());
    if (!waiting.empty()) {
      ASSERT_EQ(MirelSim_Send(id_, waiting.data(), static_cast<uint32_t>(waiting.size())), 0);
    }
    unsigned char buffer[64];
    DWORD count = 0xFFFF;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(FT_Read(handle, buffer, sizeof buffer, &count), FT_OK);
    EXPECT_GE(MillisecondsSince(start), 100 - 16);
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + std::min<DWORD>(count, sizeof buffer)), waiting);
  }
}

// A device comes up through a port cycle: it is read out, asked to cycle its port, leaves and
// returns, and only then is it acquired and listed.
TEST_F(SimHost, ADeviceIsAcquiredAfterItsPortCycle) {
  const std::vector<uint32_t> log = ControlLog(id_);
  const auto cycle = std::find(log.begin(), log.end(), uint32_t{IoctlCyclePort});
  ASSERT_NE(cycle, log.end());
  EXPECT_EQ(std::find(log.begin(), cycle, uint32_t{IoctlAcquire}), cycle) << "acquired before the cycle";
  EXPECT_NE(std::find(cycle, log.end(), uint32_t{IoctlAcquire}), log.end()) << "not acquired after it";
  EXPECT_EQ(MirelSim_IsAcquired(id_), 1);
  EXPECT_TRUE(IsListed());
}

// A request that the driver refuses fails the call that sent it; the next call works again.
TEST_F(SimHost, ARefusedRequestFailsItsCall) {
  const FT_HANDLE handle = Open();
  struct Case {
    const char* name;
    uint32_t code;
    FT_STATUS (*call)(FT_HANDLE);
  } cases[] = {
      {"baud rate", IoctlVendorRequest, [](FT_HANDLE h) { return FT_SetBaudRate(h, FT_BAUD_9600); }},
      {"data characteristics", IoctlVendorRequest,
       [](FT_HANDLE h) { return FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE); }},
      {"timeouts", IoctlSetDeviceParameters, [](FT_HANDLE h) { return FT_SetTimeouts(h, 200, 200); }},
      {"reset", IoctlVendorRequest, [](FT_HANDLE h) { return FT_ResetDevice(h); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(MirelSim_FailIoctl(id_, c.code, 1), 0);
    EXPECT_EQ(c.call(handle), FT_IO_ERROR);
    EXPECT_EQ(c.call(handle), FT_OK);
  }
}

// Devices leave and return in quick succession, also during their port cycles, while an open
// device carries data: every byte comes back, and afterwards exactly the plugged devices are
// listed.
TEST_F(SimHost, APlugStormKeepsTrafficAndListingIntact) {
  const FT_HANDLE handle = Open();
  std::vector<int> others;
  for (int i = 0; i < 4; ++i) {
    others.push_back(AddDevice(("STORM" + std::to_string(i)).c_str(), simdevices::kSecondVid, simdevices::kSecondPid));
    ASSERT_GT(others.back(), 0);
  }
  std::atomic<bool> failed{false};
  std::thread storm([&] {
    for (int round = 0; round < 3; ++round) {
      for (int id : others) failed = failed || MirelSim_Unplug(id) != 0;
      Sleep(2);
      for (int id : others) failed = failed || MirelSim_Plug(id) != 0;
      Sleep(10);
    }
  });
  for (int transfer = 0; transfer < 8; ++transfer)
    EXPECT_EQ(RoundTrip(handle, Pattern(300)), Pattern(300)) << "transfer " << transfer;
  storm.join();
  EXPECT_FALSE(failed);
  ASSERT_EQ(MirelSim_Unplug(others[0]), 0);
  Settle();
  const std::vector<std::string> serials = Listed();
  for (const std::string& serial : {serial_, std::string("STORM1"), std::string("STORM2"), std::string("STORM3")})
    EXPECT_NE(std::find(serials.begin(), serials.end(), serial), serials.end()) << serial;
  EXPECT_EQ(std::find(serials.begin(), serials.end(), "STORM0"), serials.end());
  EXPECT_EQ(RoundTrip(handle, Pattern(100)), Pattern(100));
}

}  // namespace
