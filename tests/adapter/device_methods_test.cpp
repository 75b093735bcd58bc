// SPDX-License-Identifier: MIT
// The device methods on an open device record of the simulated bus: binding the pipes, reads
// with their inter-byte timeout, writes after the write gap, the driver timeout, reset, close.
#include <chrono>
#include <string>
#include <thread>

#include "support/device_fixture.h"
#include "seam/kernel.h"

namespace {

// Drives a device record against a simulated USB device and checks both ends: what the calls
// return and what the simulator saw. Opening binds each pipe to a handler in the record's reader
// or writer list; reads and writes then go through those handlers, and closing empties the lists.
// The settings record config_ is shared by these paths: it supplies the read timeout, and the end
// time a read leaves there delays the next write. Tests that move data therefore open first, while
// reset and the timeouts work without opening.
class DeviceMethodsTest : public DeviceFixture {
 protected:
  // A failed ASSERT returns from this helper alone, so the calling test goes on after a failed
  // open.
  void Open() { ASSERT_EQ(MirelDevice_Open(device_), ResultOk); }

  // MirelDevice_Read into a new destination of `capacity` bytes with the read timeout `timeoutMs`.
  Result Read(uint32_t capacity, uint32_t timeoutMs, std::vector<uint8_t>* bytes, uint32_t* count) {
    // The read call has no timeout parameter and takes it from the settings record. With config_
    // null the setter just reports a missing record, so tests without settings can use this helper
    // too.
    MirelConfigData_ReadTimeoutSet(config_, timeoutMs);
    ScopedBuffer destination(capacity);
    const Result result = MirelDevice_Read(device_, destination.get(), count);
    *bytes = destination.Bytes();
    return result;
  }

  Result Write(const std::vector<uint8_t>& bytes, uint32_t* written) {
    return MirelDevice_Write(device_, bytes.data(), static_cast<uint32_t>(bytes.size()), written);
  }

  // The transfer sizes and names of the handlers in a list, in order.
  static std::vector<std::pair<uint32_t, std::string>> HandlersOf(List* list) {
    std::vector<std::pair<uint32_t, std::string>> found;
    // The loop ends at the first null element, which is what an index past the end gives.
    for (uint32_t i = 0; ListElement* element = List_GetElementAtIndex(list, i); ++i) {
      IOHandler* handler = IOHandler_FromHeader(element->element);
      // A std::string can't be built from a null pointer, so a handler without a name is listed
      // with an empty one.
      found.emplace_back(handler->transferSize, handler->name != nullptr ? handler->name : "");
    }
    return found;
  }
  List* Readers() const { return USBDeviceInformation_ReaderListGet(device_); }
  List* Writers() const { return USBDeviceInformation_WriterListGet(device_); }
};

using HandlerList = std::vector<std::pair<uint32_t, std::string>>;

// ---- Pipes ---------------------------------------------------------------------------------

TEST(PipeTransferSize, CapsAndRoundsBulkAndInterruptPipesDownToWholePackets) {
  // Bulk and interrupt sizes are cut to 65536, then rounded down to whole packets: 1000 / 64 is 15
  // packets, so 960; 0xFFFFFFFF with packets of 1000 becomes 65536, then 65 packets, so 65000. The
  // order matters, as rounding first could leave a part packet after the cut. Less than one packet
  // gives 0, which makes an open fail. Isochronous and control pipes get exactly one packet.
  struct {
    uint32_t type;
    uint32_t maxTransfer;
    uint16_t maxPacket;
    uint32_t expected;
  } const cases[] = {
      {PipeTypeBulk, 4096, 64, 4096}, {PipeTypeBulk, 1000, 64, 960},
      {PipeTypeInterrupt, 100, 8, 96}, {PipeTypeIsochronous, 4096, 1023, 1023},
      {PipeTypeControl, 4096, 64, 64}, {PipeTypeBulk, 512, 0, 512},  // packet size 0: as it is
      {PipeTypeBulk, 63, 64, 0},       {PipeTypeBulk, 0, 64, 0},
      // The device's word is taken up to 64 KiB, then rounded down.
      {PipeTypeBulk, 0x10000000, 64, 65536}, {PipeTypeBulk, 0xFFFFFFFF, 1000, 65000},
      {PipeTypeInterrupt, 70000, 0, 65536},  {PipeTypeBulk, 65537, 512, 65536},
  };
  for (const auto& c : cases) {
    PipeInfo pipe{};
    pipe.pipeType = c.type;
    pipe.maxTransferSize = c.maxTransfer;
    pipe.maxPacketSize = c.maxPacket;
    EXPECT_EQ(MirelDevice_PipeTransferSize(pipe), c.expected) << c.type << " " << c.maxTransfer << "/" << c.maxPacket;
  }
}

TEST_F(DeviceMethodsTest, OpenBindsAReaderPerInPipeAndAWriterPerOutPipe) {
  Open();
  EXPECT_EQ(MirelSim_Configuration(id_), 1);
  EXPECT_EQ(HandlersOf(Readers()), (HandlerList{{4096, "USS Reader"}}));
  EXPECT_EQ(HandlersOf(Writers()), (HandlerList{{4096, "USS Writer"}}));
}

TEST_F(DeviceMethodsTest, OpenGivesEachPipeItsTransferSize) {
  // The top bit of the address picks the list: 0x81 and 0x83 become readers, 0x02, 0x04 and 0x05
  // writers, each list in pipe order. 1000 is cut to 960 and 100 to 96, while 520 is exactly 65
  // packets of 8. The isochronous pipe opens with 2-byte packets, a size refused for bulk and
  // interrupt pipes.
  const MirelSimPipe pipes[] = {
      {PipeTypeBulk, 1000, 64, 0x81}, {PipeTypeBulk, 4096, 64, 0x02}, {PipeTypeInterrupt, 100, 8, 0x83},
      {PipeTypeBulk, 520, 8, 0x04}, {PipeTypeIsochronous, 4096, 2, 0x05},
  };
  ASSERT_EQ(MirelSim_SetPipes(id_, pipes, 5), 0);
  Open();
  EXPECT_EQ(HandlersOf(Readers()), (HandlerList{{960, "USS Reader"}, {96, "USS Reader"}}));
  EXPECT_EQ(HandlersOf(Writers()), (HandlerList{{4096, "USS Writer"}, {520, "USS Writer"}, {2, "USS Writer"}}));
}

TEST_F(DeviceMethodsTest, OpenFailsOnAPipeWithoutUsableSizeAndKeepsTheHandlersBefore) {
  // The second pipe's 32 bytes are less than one 64-byte packet, so its transfer size is 0. Its
  // packet size is fine, so the failure comes during binding, when the first reader already
  // exists.
  const MirelSimPipe pipes[] = {{PipeTypeBulk, 4096, 64, 0x81}, {PipeTypeBulk, 32, 64, 0x02},
                                {PipeTypeBulk, 4096, 64, 0x83}};
  ASSERT_EQ(MirelSim_SetPipes(id_, pipes, 3), 0);
  EXPECT_EQ(MirelDevice_Open(device_), ResultDriverFailed);
  EXPECT_EQ(List_CountGet(Readers()), 1u);  // the pipes after the failing one are not bound
  EXPECT_EQ(List_CountGet(Writers()), 0u);
}

// Every bulk or interrupt packet begins with the two status bytes: a pipe whose packets have no
// room for data besides them fails the open before any pipe is bound.
TEST_F(DeviceMethodsTest, OpenRefusesBulkAndInterruptPipesWhosePacketsCarryNoData) {
  for (uint32_t type : {PipeTypeBulk, PipeTypeInterrupt}) {
    for (uint16_t packetSize : {0, 1, 2}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", packet size " + std::to_string(packetSize));
      // The first pipe is usable and comes first, so empty lists prove that all packet sizes are
      // checked before anything is bound. Size 0 needs this check, as the transfer size function
      // would return 4096 for it.
      const MirelSimPipe pipes[] = {{PipeTypeBulk, 4096, 64, 0x81}, {type, 4096, packetSize, 0x02}};
      ASSERT_EQ(MirelSim_SetPipes(id_, pipes, 2), 0);
      EXPECT_EQ(MirelDevice_Open(device_), ResultDriverFailed);
      EXPECT_EQ(List_CountGet(Readers()) + List_CountGet(Writers()), 0u);
    }
  }
}

TEST_F(DeviceMethodsTest, OpenFailsWhenAPipeCannotBeBound) {
  ASSERT_EQ(MirelSim_FailIoctl(id_, IoctlBindPipe, 1), 0);
  EXPECT_EQ(MirelDevice_Open(device_), ResultDriverFailed);
  EXPECT_EQ(List_CountGet(Readers()) + List_CountGet(Writers()), 0u);
}

TEST_F(DeviceMethodsTest, CloseDestroysTheHandlersAndCanBeRepeated) {
  Open();
  // Counted after the open, so the difference of 2 is the one reader and the one writer.
  const uint32_t openHandles = MirelSim_OpenHandles(id_);
  EXPECT_EQ(MirelDevice_Close(device_), ResultOk);
  EXPECT_EQ(MirelSim_OpenHandles(id_), openHandles - 2);  // both pipe handles closed
  EXPECT_EQ(MirelDevice_Close(device_), ResultOk);
  EXPECT_EQ(List_CountGet(Readers()) + List_CountGet(Writers()), 0u);

  // Create alone makes a record without handler lists. That is reported as missing, whereas the
  // already closed device above, which has empty lists, closes with success.
  USBDeviceInformation* bare = USBDeviceInformation_FromHeader(USBDeviceInformation_Create());
  EXPECT_EQ(MirelDevice_Close(bare), ResultMissing);  // a record without lists
  EXPECT_EQ(MirelDevice_Close(nullptr), ResultMissing);
  USBDeviceInformation_Destroy(&bare);
}

// ---- Reads ---------------------------------------------------------------------------------

TEST_F(DeviceMethodsTest, ReadWithoutTimeoutMakesOneGatheringCall) {
  Open();
  // A 64-byte packet carries 62 data bytes after its two status bytes, so 124 bytes fill two
  // packets. The first read takes 100 and leaves 24 queued, starting at value 100. The second
  // returns those without waiting to fill its 200 bytes.
  DeviceSends(Counting(124));  // two packets, carried by one transfer
  std::vector<uint8_t> bytes;
  // The odd start value shows that an empty but successful read writes the count.
  uint32_t count = 99;
  EXPECT_EQ(Read(100, 0, &bytes, &count), ResultOk);
  EXPECT_EQ(bytes, Counting(100));
  EXPECT_EQ(Read(200, 0, &bytes, &count), ResultOk) << "the rest of the transfer, already queued";
  EXPECT_EQ(bytes, Counting(24, 100));
  EXPECT_EQ(Read(200, 0, &bytes, &count), ResultOk);  // status bytes only
  EXPECT_EQ(count, 0u);
}

TEST_F(DeviceMethodsTest, ReadOfAnIdleDeviceLastsTheReadTimeout) {
  Open();
  std::vector<uint8_t> bytes;
  uint32_t count = 99;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Read(100, 100, &bytes, &count), ResultOk);
  // The library's clock counts whole milliseconds, so the read may end up to one before.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(99));
  EXPECT_EQ(count, 0u);
}

TEST_F(DeviceMethodsTest, ReadGathersPacketsUntilTheDestinationIsFull) {
  Open();
  // 200 bytes travel as 62 + 62 + 62 + 14, so the 150 wanted end inside the third packet and the
  // read has to join several.
  DeviceSends(Counting(200));
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  EXPECT_EQ(Read(150, 1000, &bytes, &count), ResultOk);
  EXPECT_EQ(bytes, Counting(150));
}

TEST_F(DeviceMethodsTest, AShortReadLeavesTheRestOfThePacketForTheNext) {
  Open();
  DeviceSends(Counting(62));
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  EXPECT_EQ(Read(10, 0, &bytes, &count), ResultOk);
  EXPECT_EQ(bytes, Counting(10));
  // The partly read packet stays in the reader's queue with its 52 unread bytes, so the next read
  // continues at value 10.
  EXPECT_EQ(List_CountGet(MirelDevice_ReaderGet(device_)->queue), 1u);
  EXPECT_EQ(Read(100, 0, &bytes, &count), ResultOk);
  EXPECT_EQ(bytes, Counting(52, 10));
}

TEST_F(DeviceMethodsTest, BytesGatheredBeforeAFailedPipeReadAreDelivered) {
  Open();
  DeviceSends(Counting(5));
  // The packet must be in the queue before the failure is set up; otherwise the read would have
  // nothing gathered when the pipe fails. Gathered bytes outrank the error: the call succeeds with
  // 5 bytes, and the next one, with an empty queue, reports the failure.
  ASSERT_EQ(IOHandler_Read(MirelDevice_ReaderGet(device_)), ResultOk);  // queued at the reader
  ASSERT_EQ(MirelSim_FailTransfer(id_, kIn, 2), 0);
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  EXPECT_EQ(Read(100, 100, &bytes, &count), ResultOk);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(bytes, Counting(5));
  EXPECT_EQ(Read(100, 100, &bytes, &count), ResultNoBytes);  // the failure shows now
  EXPECT_EQ(count, 0u);
}

TEST_F(DeviceMethodsTest, ReadNeedsAConfigurationRecordAndAReader) {
  std::vector<uint8_t> bytes;
  uint32_t count = 7;
  // The missing reader is reported before the settings come into play. Once a reader exists,
  // missing settings give ResultRefused instead. Neither failure touches count, which keeps its 7;
  // a write, in contrast, sets its count to 0.
  EXPECT_EQ(Read(10, 0, &bytes, &count), ResultMissing);  // not opened: no reader
  ASSERT_EQ(USBDeviceInformation_SpecialDevSettingSet(device_, nullptr), ResultOk);
  // Cleared so that the timeout call in the Read helper gets null and not the record just detached
  // from the device.
  config_ = nullptr;
  Open();
  EXPECT_EQ(Read(10, 0, &bytes, &count), ResultRefused);
  EXPECT_EQ(count, 7u);
  // The destination is checked before the settings, which are missing here as well but would give
  // ResultRefused.
  EXPECT_EQ(MirelDevice_Read(device_, nullptr, &count), ResultMissing);
}

// ---- Writes --------------------------------------------------------------------------------

TEST_F(DeviceMethodsTest, WriteReportsOnlyTheBytesThisCallSent) {
  Open();
  uint32_t written = 99;
  EXPECT_EQ(Write(Counting(10), &written), ResultOk);
  EXPECT_EQ(written, 10u);
  // Fetching the received bytes also takes them away, so the empty result at the end covers just
  // the writes after this point.
  EXPECT_EQ(DeviceReceived(), Counting(10));

  // After the successful write of 10, a count of 0 shows that nothing carries over from an earlier
  // call.
  ASSERT_EQ(MirelSim_FailTransfer(id_, kOut, 1), 0);
  EXPECT_EQ(Write(Counting(5), &written), ResultShortWrite);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(MirelDevice_Write(device_, "", 0, &written), ResultMissing);
  EXPECT_EQ(written, 0u);
  // One byte above the writer's 4096. The write isn't split or cut: nothing reaches the device.
  EXPECT_EQ(Write(Counting(4097), &written), ResultShortWrite);  // above the transfer size
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(DeviceReceived().empty());
}

TEST_F(DeviceMethodsTest, WriteWithoutWriterOrConfigurationSendsNothing) {
  uint32_t written = 99;
  EXPECT_EQ(Write(Counting(3), &written), ResultMissing);  // not opened
  EXPECT_EQ(written, 0u);
  Open();
  ASSERT_EQ(USBDeviceInformation_SpecialDevSettingSet(device_, nullptr), ResultOk);
  config_ = nullptr;
  written = 99;
  // Missing settings count as ResultMissing for a write, where a read answers ResultRefused.
  EXPECT_EQ(Write(Counting(3), &written), ResultMissing);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(DeviceReceived().empty());
  EXPECT_EQ(MirelDevice_Write(device_, nullptr, 3, &written), ResultMissing);
}

TEST_F(DeviceMethodsTest, AWriteAt300BaudBeginsNoSoonerThan73MsAfterTheRead) {
  Open();
  // The rate has to be set before the read, because the gap is worked out from it when the read
  // ends: 22000 / 300 = 73 ms.
  ASSERT_EQ(MirelConfigData_BaudrateSet(config_, 300), ResultOk);
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  ASSERT_EQ(Read(10, 0, &bytes, &count), ResultOk);
  // The stored time already includes the gap; taking off 73 gives back the tick at which the read
  // ended.
  const uint32_t readEnd = config_->readEndTime.load() - 73;

  // The tick at which the device first holds the written bytes.
  uint32_t arrived = 0;
  // A second thread has to watch because Write blocks through the gap. With no buffer given, the
  // simulator just tells how much it holds. arrived is a plain variable: it may be read only after
  // the join, which orders the two threads.
  std::thread watcher([&] {
    while (MirelSim_Received(id_, nullptr, 0) == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    arrived = Sys_TickMs();
  });
  uint32_t written = 0;
  EXPECT_EQ(Write(Counting(4), &written), ResultOk);
  watcher.join();
  EXPECT_GE(static_cast<int32_t>(arrived - readEnd), 73);
}

// ---- Timeouts and reset --------------------------------------------------------------------

TEST_F(DeviceMethodsTest, SetTimeoutsGivesTheDriverTheLargerOne) {
  // The driver has one timeout for both directions, so it gets the larger value while the settings
  // keep each one. The last row leaves the driver at 0, which the failure check below relies on: a
  // 300 written despite the error would show.
  const uint32_t cases[][3] = {{100, 500, 500}, {500, 100, 500}, {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(MirelDevice_SetTimeouts(device_, c[0], c[1]), ResultOk);
    EXPECT_EQ(MirelSim_DriverTimeout(id_), c[2]);
    EXPECT_EQ(MirelConfigData_ReadTimeoutGet(config_), c[0]);
    EXPECT_EQ(config_->writeTimeout.load(), c[1]);
  }
  ASSERT_EQ(MirelSim_FailIoctl(id_, IoctlGetDeviceParameters, 1), 0);
  EXPECT_EQ(MirelDevice_SetTimeouts(device_, 300, 300), ResultDriverFailed);
  EXPECT_EQ(MirelSim_DriverTimeout(id_), 0u);  // nothing written back
  ASSERT_EQ(USBDeviceInformation_UsbHandleSet(device_, nullptr), ResultOk);
  EXPECT_EQ(MirelDevice_SetTimeouts(device_, 1, 2), ResultMissing);
  // The settings are stored before the USB handle is checked, so a failing call still changes
  // them.
  EXPECT_EQ(config_->writeTimeout.load(), 2u);  // stored all the same
}

TEST_F(DeviceMethodsTest, ResetSendsThreeRequestsAndStopsAtTheFirstRefused) {
  EXPECT_EQ(MirelDevice_Reset(device_), ResultOk);
  // Room for four, so that a fourth request would show in the count. The three differ in their
  // value alone, sent in the order 0, 1, 2.
  MirelSimVendorRequest requests[4] = {};
  ASSERT_EQ(MirelSim_VendorRequests(id_, requests, 4), 3u);
  for (uint16_t value = 0; value < 3; ++value) {
    EXPECT_EQ(requests[value].request, 0);
    EXPECT_EQ(requests[value].value, value);
    EXPECT_EQ(requests[value].index, 0);
  }
  ASSERT_EQ(MirelSim_FailIoctl(id_, IoctlVendorRequest, 1), 0);
  EXPECT_EQ(MirelDevice_Reset(device_), ResultDriverFailed);
  uint32_t codes[64] = {};
  const uint32_t total = MirelSim_ControlLog(id_, codes, 64);
  ASSERT_GE(total, 1u);
  // The control log includes refused requests, while the vendor request list keeps accepted ones.
  // So the log shows that nothing followed the refusal, and the list stays at the 3 from the first
  // reset.
  EXPECT_EQ(codes[total - 1], IoctlVendorRequest);  // the refused one was the last sent
  EXPECT_EQ(MirelSim_VendorRequests(id_, nullptr, 0), 3u);
  ASSERT_EQ(USBDeviceInformation_UsbHandleSet(device_, nullptr), ResultOk);
  EXPECT_EQ(MirelDevice_Reset(device_), ResultMissing);
}

TEST(DeviceMethodsTable, FillsSixSlots) {
  const DeviceMethods methods = MirelDevice_Methods();
  EXPECT_EQ(methods.Open, MirelDevice_Open);
  EXPECT_EQ(methods.Close, MirelDevice_Close);
  EXPECT_EQ(methods.Read, MirelDevice_Read);
  EXPECT_EQ(methods.Write, MirelDevice_Write);
  EXPECT_EQ(methods.SetTimeouts, MirelDevice_SetTimeouts);
  EXPECT_EQ(methods.Reset, MirelDevice_Reset);
  // Two slots stay null, so a caller has to test them before calling through the table.
  EXPECT_EQ(methods.Prepare, nullptr);
  EXPECT_EQ(methods.Spare, nullptr);
}

}  // namespace
