// SPDX-License-Identifier: MIT
// Bytes through the device and back (the simulated device's loopback) in each profile, reads
// that an unplug ends, and the write gap that a kept baud rate sets.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/exports_fixture.h"

namespace {

std::vector<unsigned char> Pattern(uint32_t length, uint32_t seed) {
  std::vector<unsigned char> bytes(length);
  for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + seed * 13 + i / 251) & 0xFF);
  return bytes;
}

// Waits until a transfer waits on the pipe.
bool AwaitPendingRead(int id) {
  for (int i = 0; i < 10000; ++i) {
    if (MirelSim_PendingTransfers(id, kInPipe) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace

// An open device in loopback.
class LoopbackDevice : public ExportsTest {
 protected:
  void SetUp() override {
    handle_ = OpenNewDevice("LOOP", &id_);
    ASSERT_EQ(MirelSim_SetLoopback(id_, 1), 0);
    ASSERT_EQ(FT_SetTimeouts(handle_, 200, 200), FT_OK);
  }

  // Writes the bytes in writes the OUT pipe takes, then reads until as many came back or a read
  // brings nothing.
  std::vector<unsigned char> RoundTrip(const std::vector<unsigned char>& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - sent, kWriteTransferSize));
      DWORD written = 0;
      EXPECT_EQ(FT_Write(handle_, const_cast<unsigned char*>(bytes.data() + sent), chunk, &written), FT_OK);
      EXPECT_EQ(written, chunk);
      if (written == 0) break;
      sent += written;
    }
    std::vector<unsigned char> received(bytes.size());
    size_t got = 0;
    while (got < received.size()) {
      DWORD count = 0;
      EXPECT_EQ(FT_Read(handle_, received.data() + got, static_cast<DWORD>(received.size() - got), &count), FT_OK);
      EXPECT_LE(count, received.size() - got);
      if (count == 0) break;
      got += count;
    }
    received.resize(got);
    return received;
  }

  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

// The transfers that the profiles share: the full profile reads from its receive buffer what
// the classic read takes from the pipe.
using Transfers = InEachProfile<LoopbackDevice>;
MIREL_IN_EACH_PROFILE(Transfers);

// Sizes around the 62 data bytes of a packet and the 4096 bytes of a transfer.
TEST_P(Transfers, LoopbackOfManySizes) {
  const uint32_t sizes[] = {1, 61, 62, 63, 4095, 4096, 4097, 65536};
  for (uint32_t size : sizes) {
    SCOPED_TRACE(size);
    const std::vector<unsigned char> bytes = Pattern(size, size);
    EXPECT_EQ(RoundTrip(bytes), bytes);
  }
}

// A read never writes past the count the host asked for, also when more bytes are waiting;
// the rest comes with the next read.
TEST_P(Transfers, ReadStopsAtTheWantedCount) {
  const std::vector<unsigned char> bytes = Pattern(100, 1);
  ASSERT_EQ(MirelSim_Send(id_, bytes.data(), 100), 0);
  std::vector<unsigned char> received(100, 0xEE);
  DWORD count = 0;
  ASSERT_EQ(FT_Read(handle_, received.data(), 10, &count), FT_OK);
  ASSERT_EQ(count, 10u);
  EXPECT_EQ(std::vector<unsigned char>(received.begin() + 10, received.end()), std::vector<unsigned char>(90, 0xEE));
  ASSERT_EQ(FT_Read(handle_, received.data() + 10, 90, &count), FT_OK);
  EXPECT_EQ(count, 90u);
  EXPECT_EQ(received, bytes);
}

// A write larger than the OUT pipe's transfer sends nothing in the classic profile; the full
// profile sends it in transfers of the pipe's size.
TEST_P(Transfers, WriteLargerThanATransfer) {
  std::vector<unsigned char> bytes = Pattern(kWriteTransferSize + 1, 3);
  DWORD written = 77;
  EXPECT_EQ(FT_Write(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written),
            Full() ? FT_OK : FT_FAILED_TO_WRITE_DEVICE);
  EXPECT_EQ(written, Full() ? bytes.size() : 0u);
  std::vector<unsigned char> received(bytes.size() + 1);
  DWORD count = 77;
  EXPECT_EQ(FT_Read(handle_, received.data(), static_cast<DWORD>(received.size()), &count), FT_OK);
  ASSERT_EQ(count, Full() ? bytes.size() : 0u);
  if (Full()) {
    EXPECT_EQ(std::vector<unsigned char>(received.begin(), received.end() - 1), bytes);
  }
}

// Clearing the registrations closes an open device before it is inspected again: the next
// FT_OpenEx opens it afresh, its bytes go through, and it holds only its device handle and the
// handles of its two pipes.
TEST_P(Transfers, ClearRegisterWhileOpenLetsTheDeviceBeOpenedAfresh) {
  const std::vector<unsigned char> bytes = Pattern(kWriteTransferSize, 9);
  ASSERT_EQ(RoundTrip(bytes), bytes);
  ASSERT_EQ(MirelUsb_ClearRegister(), FT_OK);
  ASSERT_EQ(CreateList(), 1u);
  ASSERT_EQ(Open("LOOP"), handle_) << "a device keeps its handle";
  EXPECT_EQ(RoundTrip(bytes), bytes);
  EXPECT_EQ(MirelSim_OpenHandles(id_), 3u);
}

// A stalled pipe ends a classic write after the driver's request timeout (here 200 ms, the
// larger of the two timeouts) with its failure, and a classic read without a read timeout of its
// own the same way; the full profile's write ends on its own write timeout with FT_OK and the
// count that went out (none). A read with a read timeout ends on it, with FT_OK and nothing: the
// classic read because a stalled IN pipe looks like a device with nothing to send, the full
// profile's because it takes from its receive buffer. Each well before the pipe is released
// (after 3 s at the latest).
TEST_P(Transfers, StalledPipeEndsTheCallAfterTheRequestTimeout) {
  struct Case {
    const char* name;
    uint8_t pipe;
    DWORD readTimeoutMs;
    DWORD writeTimeoutMs;
    FT_STATUS (*call)(FT_HANDLE, DWORD*);
    FT_STATUS status;
    uint32_t tookMs;  // how long the call takes
  };
  auto write = [](FT_HANDLE handle, DWORD* count) {
    unsigned char bytes[10] = {};
    return FT_Write(handle, bytes, sizeof bytes, count);
  };
  auto read = [](FT_HANDLE handle, DWORD* count) {
    unsigned char bytes[10];
    return FT_Read(handle, bytes, sizeof bytes, count);
  };
  const Case cases[] = {
      {"read", kInPipe, 200, 200, read, FT_OK, 200},
      // The full profile's read without a read timeout waits for its count (ReadWithoutTimeout).
      {"read without a read timeout", kInPipe, 0, 200, read, FT_IO_ERROR, 200},
      {"write", kOutPipe, 200, 200, write, Full() ? FT_OK : FT_FAILED_TO_WRITE_DEVICE, 200},
      // The full profile's write ends on its own timeout, not on the longer request timeout.
      {"write with the shorter timeout", kOutPipe, 1000, 400, write, Full() ? FT_OK : FT_FAILED_TO_WRITE_DEVICE,
       Full() ? 400u : 1000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (Full() && c.readTimeoutMs == 0) continue;
    ASSERT_EQ(FT_SetTimeouts(handle_, c.readTimeoutMs, c.writeTimeoutMs), FT_OK);
    ASSERT_EQ(MirelSim_StallPipe(id_, c.pipe, 1), 0);
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread release([&] {
      std::unique_lock<std::mutex> lock(mutex);
      returned.wait_for(lock, std::chrono::seconds(3), [&] { return done; });
      MirelSim_StallPipe(id_, c.pipe, 0);
    });
    DWORD count = 77;
    const auto start = std::chrono::steady_clock::now();
    const FT_STATUS status = c.call(handle_, &count);
    const auto took = std::chrono::steady_clock::now() - start;
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    returned.notify_all();
    release.join();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(count, 0u);
    EXPECT_GE(took, std::chrono::milliseconds(c.tookMs - 10));
    EXPECT_LT(took, std::chrono::milliseconds(c.tookMs + 800));
  }
}

// A device that sends nothing while it has nothing to send (not even its status bytes): a read
// ends on its read timeout, counted from the last bytes that came, with FT_OK and those bytes
// (none: 0), not on the driver's request timeout, which is the larger timeout.
TEST_P(Transfers, ASilentDeviceEndsAReadOnItsReadTimeout) {
  ASSERT_EQ(MirelSim_SetSilent(id_, 1), 0);
  ASSERT_EQ(FT_SetTimeouts(handle_, 300, 1000), FT_OK);
  for (const uint32_t sent : {0u, 10u}) {
    SCOPED_TRACE(sent);
    const std::vector<unsigned char> bytes = Pattern(sent, 7);
    if (sent != 0) {
      ASSERT_EQ(MirelSim_Send(id_, bytes.data(), sent), 0);
    }
    std::vector<unsigned char> received(20, 0);
    DWORD count = 77;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FT_Read(handle_, received.data(), 20, &count), FT_OK);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(count, sent);
    EXPECT_EQ(std::vector<unsigned char>(received.begin(), received.begin() + sent), bytes);
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::milliseconds(900)) << "ended on its read timeout, not the request timeout";
  }
}

// Memory follows the bytes that move, not the count asked for: a read whose count is far beyond
// what is waiting writes only the bytes that came, and a classic write larger than the transfer
// size is refused before any of its bytes is read (the full profile's write takes any count, so
// it reads the count the host gives). The buffers hold exactly what may be touched, so that
// the sanitizer builds stop any access beyond them.
TEST_P(Transfers, CountsBeyondWhatMovesTouchOnlyWhatMoves) {
  for (const DWORD count : {DWORD{256} << 20, DWORD{0xFFFFFFFF}}) {
    SCOPED_TRACE(count);
    const std::vector<unsigned char> bytes = Pattern(10, count & 0xFF);
    ASSERT_EQ(MirelSim_Send(id_, bytes.data(), 10), 0);
    std::unique_ptr<unsigned char[]> in(new unsigned char[10]);
    DWORD got = 0;
    ASSERT_EQ(FT_Read(handle_, in.get(), count, &got), FT_OK);
    ASSERT_EQ(got, 10u);
    EXPECT_EQ(std::vector<unsigned char>(in.get(), in.get() + 10), bytes);

    if (Full()) continue;
    std::unique_ptr<unsigned char[]> out(new unsigned char[16]());
    DWORD written = 77;
    EXPECT_EQ(FT_Write(handle_, out.get(), count, &written), FT_FAILED_TO_WRITE_DEVICE);
    EXPECT_EQ(written, 0u);
  }
  EXPECT_EQ(MirelSim_Received(id_, nullptr, 0), 0u) << "nothing of the refused writes went out";
}

// A baud rate set before the device is listed again stays: at 300 baud a write right after a
// read waits for two characters' time (73 ms), where the default 19200 would wait 1 ms.
TEST_P(Transfers, ListingAgainKeepsTheBaudRate) {
  ASSERT_EQ(FT_SetBaudRate(handle_, FT_BAUD_300), FT_OK);
  ASSERT_EQ(ListAll().size(), 1u);
  unsigned char byte = 0x5A;
  DWORD count = 0;
  ASSERT_EQ(FT_Write(handle_, &byte, 1, &count), FT_OK);
  ASSERT_EQ(FT_Read(handle_, &byte, 1, &count), FT_OK);
  ASSERT_EQ(count, 1u);
  const auto readEnded = std::chrono::steady_clock::now();
  ASSERT_EQ(FT_Write(handle_, &byte, 1, &count), FT_OK);
  EXPECT_GE(std::chrono::steady_clock::now() - readEnded, std::chrono::milliseconds(60));
}

// An unplug ends a read that waits for more bytes on another thread (its read timeout never
// runs out): it returns the bytes that had arrived with FT_OK, or FT_IO_ERROR when none had.
class UnplugDuringRead : public LoopbackDevice, public ::testing::WithParamInterface<uint32_t> {
 protected:
  UnplugDuringRead() { UseProfile(Profile::Classic); }
};

TEST_P(UnplugDuringRead, EndsTheRead) {
  const uint32_t arrived = GetParam();
  ASSERT_EQ(FT_SetTimeouts(handle_, 0xFFFFFFFF, 0), FT_OK);
  const std::vector<unsigned char> bytes = Pattern(arrived, 5);
  if (arrived != 0) {
    ASSERT_EQ(MirelSim_Send(id_, bytes.data(), arrived), 0);
  }
  std::vector<unsigned char> received(100, 0);
  DWORD count = 0xFFFF;
  FT_STATUS status = 0xFF;
  // The bytes were waiting before the read began, so a read that waits has taken them.
  std::thread reader([&] { status = FT_Read(handle_, received.data(), 100, &count); });
  ASSERT_TRUE(AwaitPendingRead(id_));
  ASSERT_EQ(MirelSim_Unplug(id_), 0);
  reader.join();
  EXPECT_EQ(status, arrived != 0 ? FT_OK : FT_IO_ERROR);
  ASSERT_EQ(count, arrived);
  EXPECT_EQ(std::vector<unsigned char>(received.begin(), received.begin() + arrived), bytes);
  Settle();
}

INSTANTIATE_TEST_SUITE_P(BytesBeforeTheUnplug, UnplugDuringRead, ::testing::Values(0u, 5u));

// A size that the device reports is taken only up to 64 KiB (in whole packets): a device whose
// pipes claim 256 MiB and 4 GiB opens and moves bytes, and its writes are cut at 64 KiB. (On
// usbfs the backend reports a transfer size of its own.)
class DeviceSizesSimulatedBusOnly : public ClassicProfileTest {};

TEST_F(DeviceSizesSimulatedBusOnly, TransferSizesFromTheDeviceAreCapped) {
  const int id = AddDevice("HUGE-PIPES");
  const MirelSimPipe pipes[] = {{2, 256u << 20, 64, kInPipe}, {2, 0xFFFFFFFF, 64, kOutPipe}};
  ASSERT_EQ(MirelSim_SetPipes(id, pipes, 2), 0);
  ASSERT_EQ(MirelSim_SetLoopback(id, 1), 0);
  ASSERT_EQ(CreateList(), 1u);
  ListAll();
  FT_HANDLE handle = Open("HUGE-PIPES");
  ASSERT_EQ(FT_SetTimeouts(handle, 200, 200), FT_OK);
  std::vector<unsigned char> bytes = Pattern(65537, 8);
  DWORD written = 0;
  EXPECT_EQ(FT_Write(handle, bytes.data(), 65537, &written), FT_FAILED_TO_WRITE_DEVICE);
  ASSERT_EQ(FT_Write(handle, bytes.data(), 65536, &written), FT_OK);
  ASSERT_EQ(written, 65536u);
  std::vector<unsigned char> received(65536);
  for (DWORD got = 0, count = 1; got < received.size() && count != 0; got += count) {
    ASSERT_EQ(FT_Read(handle, received.data() + got, static_cast<DWORD>(received.size() - got), &count), FT_OK);
  }
  bytes.resize(65536);
  EXPECT_EQ(received, bytes);
}

// A device of its own, open in the full profile.
template <class Param>
class FullWriteTest : public FullProfileTest, public ::testing::WithParamInterface<Param> {
 protected:
  void SetUp() override { handle_ = OpenNewDevice("WRITER", &id_); }
  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

// The full profile's write takes any count: it goes out in transfers of the OUT pipe's size, and
// the device receives every byte in order.
using FullWrites = FullWriteTest<uint32_t>;

TEST_P(FullWrites, EveryByteGoesOut) {
  const std::vector<unsigned char> bytes = Pattern(GetParam(), 11);
  DWORD written = 77;
  ASSERT_EQ(FT_Write(handle_, const_cast<unsigned char*>(bytes.data()), GetParam(), &written), FT_OK);
  EXPECT_EQ(written, GetParam());
  EXPECT_EQ(DeviceReceived(id_, bytes.size() + 1), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullWrites, ::testing::Values(1u, 4096u, 4097u, 1u << 20));

