// SPDX-License-Identifier: MIT
// The pipe stream handler on the simulated bus: what one transfer queues, how ReadToBuffer
// drains the queue before it reads the pipe, and how writes go out.
#include <cstdlib>
#include <thread>

#include "support/device_fixture.h"

namespace {

using IOHandlerTest = DeviceFixture;

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- One transfer ------------------------------------------------------------------------------

struct ReadCase {
  const char* name;
  uint32_t transferSize;
  uint32_t deviceSends;  // data bytes waiting at the device; 0: it answers with its status alone
  bool failRead;
  Result expected;
  uint32_t queuedBytes;  // data bytes of the one queued packet, 0 for none
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class IOHandlerReadTest : public DeviceFixture, public ::testing::WithParamInterface<ReadCase> {};

// The device's packets have 64 bytes, each beginning with the two status bytes; one transfer
// carries packets until a short one or until the transfer buffer is full.
TEST_P(IOHandlerReadTest, QueuesTheDataWithoutTheStatusBytesOfEachPacket) {
  const ReadCase& c = GetParam();
  IOHandler* reader = NewHandler(kIn, c.transferSize);
  if (c.deviceSends != 0) DeviceSends(Counting(c.deviceSends, 0x40));
  if (c.failRead) {
    ASSERT_EQ(MirelSim_FailTransfer(id_, kIn, 1), 0);
  }

  EXPECT_EQ(IOHandler_Read(reader), c.expected);
  ASSERT_EQ(List_CountGet(reader->queue), c.queuedBytes != 0 ? 1u : 0u);
  EXPECT_EQ(reader->busy.load(), 0u);
  if (c.queuedBytes == 0) return;
  ScopedBuffer out(c.queuedBytes);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, out.get(), c.queuedBytes), ResultOk);  // the packet alone
  EXPECT_EQ(out.Bytes(), Counting(c.queuedBytes, 0x40));
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, IOHandlerReadTest,
    ::testing::Values(ReadCase{"StatusOnly2Bytes", 4096, 0, false, ResultOk, 0},
                      ReadCase{"OneByte", 1, 0, false, ResultOk, 0},
                      ReadCase{"ThreeBytes", 4096, 1, false, ResultOk, 1},
                      ReadCase{"FullPacketThenStatusOnly", 4096, 62, false, ResultOk, 62},
                      ReadCase{"FullPacketThenOneByte", 4096, 63, false, ResultOk, 63},
                      ReadCase{"ManyPackets", 4096, 1000, false, ResultOk, 1000},
                      ReadCase{"FullTransfer", 4096, 64 * 62 + 10, false, ResultOk, 64 * 62},
                      ReadCase{"CutToTransferSize", 10, 62, false, ResultOk, 8},
                      ReadCase{"FailedRead", 4096, 5, true, ResultNoBytes, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(IOHandlerTest, WithoutAPacketSizeATransferIsOnePacket) {
  IOHandler* reader = NewHandler(kIn, 4096);
  ASSERT_EQ(IOHandler_PacketSizeSet(reader, 0), ResultOk);
  DeviceSends(Counting(62));
  DeviceSends({0x7F});
  ASSERT_EQ(IOHandler_Read(reader), ResultOk);
  ScopedBuffer out(100);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, out.get(), 100), ResultOk);
  // Only the first two bytes go: the second packet's status bytes stay in the data.
  std::vector<uint8_t> expected = Concat(Counting(62), {0x31, 0x60, 0x7F});
  EXPECT_EQ(out.Bytes(), expected);
  EXPECT_EQ(IOHandler_PacketSizeSet(nullptr, 64), ResultMissing);
}

// ---- ReadToBuffer ------------------------------------------------------------------------------

TEST_F(IOHandlerTest, ReadToBufferDrainsQueuedPacketsWithoutReadingThePipe) {
  IOHandler* reader = NewHandler(kIn, 4096);
  for (uint8_t first : {0, 10, 20}) {
    DeviceSends(Counting(10, first));
    ASSERT_EQ(IOHandler_Read(reader), ResultOk);
  }
  const std::vector<uint8_t> marker = {0xEE, 0xEF};
  DeviceSends(marker);

  ScopedBuffer out(100);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, out.get(), 25), ResultOk);
  EXPECT_EQ(out.Bytes(), Counting(25));
  EXPECT_EQ(List_CountGet(reader->queue), 1u);  // the rest of the third packet, not the marker

  // The next call takes the rest first and only then reads the marker from the pipe.
  ScopedBuffer next(100);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, next.get(), 100), ResultOk);
  EXPECT_EQ(next.Bytes(), Concat(Counting(5, 25), marker));
}

TEST_F(IOHandlerTest, ReadToBufferWithAnEmptyQueueReadsThePipeOnce) {
  IOHandler* reader = NewHandler(kIn, 128);  // two packets per transfer
  DeviceSends(Counting(200));

  ScopedBuffer first(300);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, first.get(), 300), ResultOk);
  EXPECT_EQ(first.Bytes(), Counting(124)) << "one transfer, though more is waiting";
  EXPECT_EQ(List_CountGet(reader->queue), 0u);
  ScopedBuffer second(300);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, second.get(), 300), ResultOk);
  EXPECT_EQ(second.Bytes(), Counting(76, 124));
}

TEST_F(IOHandlerTest, ReadToBufferOfNothingReadsNothing) {
  IOHandler* reader = NewHandler(kIn, 4096);
  DeviceSends(Counting(5));
  ScopedBuffer out(100);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, out.get(), 0), ResultOk);
  EXPECT_TRUE(out.Bytes().empty());
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, out.get(), 100), ResultOk);
  EXPECT_EQ(out.Bytes(), Counting(5));  // still at the device for the next read
}

TEST_F(IOHandlerTest, ReadToBufferReportsAStatusOnlyTransferAndAFailedOne) {
  IOHandler* reader = NewHandler(kIn, 4096);
  ScopedBuffer out(100);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, out.get(), 100), ResultOk);
  EXPECT_TRUE(out.Bytes().empty());
  ASSERT_EQ(MirelSim_FailTransfer(id_, kIn, 1), 0);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, out.get(), 100), ResultNoBytes);
  EXPECT_TRUE(out.Bytes().empty());
}

TEST_F(IOHandlerTest, ReadToBufferKeepsAPacketTheDestinationCannotTake) {
  IOHandler* reader = NewHandler(kIn, 4096);
  DeviceSends(Counting(10));
  ASSERT_EQ(IOHandler_Read(reader), ResultOk);
  ScopedBuffer small(4);
  // The caller asks for more than the destination holds: the append fails, the packet stays.
  EXPECT_NE(IOHandler_ReadToBuffer(reader, small.get(), 20), ResultOk);
  ScopedBuffer out(20);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, out.get(), 20), ResultOk);
  EXPECT_EQ(out.Bytes(), Counting(10));
}

// A transfer read by ReadToBuffer itself goes straight into the destination; what does not go
// there (the bytes beyond `wanted`, or all of them when the destination refuses them) is queued
// and comes first on the next call, before the pipe is read again.
struct DirectReadCase {
  const char* name;
  uint32_t capacity;   // of the first destination
  uint32_t wanted;
  bool delivered;      // the first call succeeds
  uint32_t firstBytes; // bytes the first destination receives
};

void PrintTo(const DirectReadCase& c, std::ostream* out) { *out << c.name; }

class IOHandlerDirectReadTest : public DeviceFixture, public ::testing::WithParamInterface<DirectReadCase> {};

TEST_P(IOHandlerDirectReadTest, QueuesOnlyWhatTheDestinationDoesNotTake) {
  const DirectReadCase& c = GetParam();
  IOHandler* reader = NewHandler(kIn, 4096);
  DeviceSends(Counting(40));
  ScopedBuffer first(c.capacity);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, first.get(), c.wanted) == ResultOk, c.delivered);
  EXPECT_EQ(first.Bytes(), Counting(c.firstBytes));
  EXPECT_EQ(List_CountGet(reader->queue), c.firstBytes < 40 ? 1u : 0u);
  const std::vector<uint8_t> marker = {0xEE};
  DeviceSends(marker);
  ScopedBuffer rest(100);
  EXPECT_EQ(IOHandler_ReadToBuffer(reader, rest.get(), 100), ResultOk);
  EXPECT_EQ(rest.Bytes(), Concat(Counting(40 - c.firstBytes, static_cast<uint8_t>(c.firstBytes)), marker));
}

INSTANTIATE_TEST_SUITE_P(
    FromThePipe, IOHandlerDirectReadTest,
    ::testing::Values(DirectReadCase{"AllWanted", 100, 100, true, 40},
                      DirectReadCase{"PartWanted", 100, 25, true, 25},
                      DirectReadCase{"DestinationTooSmall", 4, 20, false, 0}),
    [](const ::testing::TestParamInfo<DirectReadCase>& info) { return std::string(info.param.name); });

// ---- Writes ------------------------------------------------------------------------------------

struct WriteCase {
  const char* name;
  uint32_t length;
  uint32_t writeLimit;  // bytes the pipe takes per write
  bool failWrite;
  Result expected;
  uint32_t sent;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class IOHandlerWriteTest : public DeviceFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IOHandlerWriteTest, SendsFromTheFirstByteNotYetSent) {
  const WriteCase& c = GetParam();
  IOHandler* writer = NewHandler(kOut, 64);
  ASSERT_EQ(MirelSim_SetWriteLimit(id_, c.writeLimit), 0);
  if (c.failWrite) {
    ASSERT_EQ(MirelSim_FailTransfer(id_, kOut, 1), 0);
  }
  ScopedBuffer bytes(c.length);
  ASSERT_EQ(Buffer_Add(bytes.get(), Counting(c.length).data(), c.length), ResultOk);

  EXPECT_EQ(IOHandler_WriteBuffer(bytes.get(), writer), c.expected);
  EXPECT_EQ(IOHandler_LastCountGet(writer), c.sent);
  EXPECT_EQ(DeviceReceived(), Counting(c.sent));
  EXPECT_EQ(List_CountGet(writer->queue), 0u);
  EXPECT_EQ(Buffer_CountGet(bytes.get()), c.length);  // the caller's buffer is left as it was
}

INSTANTIATE_TEST_SUITE_P(
    Writes, IOHandlerWriteTest,
    ::testing::Values(WriteCase{"Whole", 64, 0xFFFFFFFFu, false, ResultOk, 64},
                      WriteCase{"LargerThanTransferSize", 65, 0xFFFFFFFFu, false, ResultShortWrite, 0},
                      WriteCase{"PartialWrites", 25, 10, false, ResultOk, 25},
                      WriteCase{"FailedWrite", 25, 0xFFFFFFFFu, true, ResultShortWrite, 0}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(IOHandlerTest, AHandlerWithoutTransferBufferFailsEachTransferWithoutTheDriver) {
  // Transfer size 0 is also what Init leaves when its allocations fail.
  IOHandler* broken = NewHandler(kIn, 0);
  DeviceSends(Counting(5));
  EXPECT_EQ(IOHandler_Read(broken), ResultNoBytes);
  IOHandler* writer = NewHandler(kOut, 0);
  ScopedBuffer bytes(3);
  ASSERT_EQ(Buffer_Add(bytes.get(), Counting(3).data(), 3), ResultOk);
  EXPECT_EQ(IOHandler_WriteBuffer(bytes.get(), writer), ResultShortWrite);
  EXPECT_TRUE(DeviceReceived().empty());

  ScopedBuffer out(100);
  EXPECT_EQ(IOHandler_ReadToBuffer(NewHandler(kIn, 4096), out.get(), 100), ResultOk);
  EXPECT_EQ(out.Bytes(), Counting(5));  // the broken reader took nothing from the device
}

TEST_F(IOHandlerTest, AnAcquiredHandlerOutlivesItsListAndStartsNoTransferOnceClosing) {
  ObjectHeader* listHeader = List_New(ListModeAppend);
  List* list = Access_RecordOf<List>(listHeader, ListClass);
  IOHandler* reader = NewHandler(kIn, 4096);
  ASSERT_EQ(List_Add(list, handlers_.back()), ResultOk);
  handlers_.pop_back();  // the list owns it now
  EXPECT_EQ(IOHandler_AcquireFirst(list), reader);

  IOHandler_DestroyAll(list);  // as Close and the tear-down do
  EXPECT_EQ(List_CountGet(list), 0u);
  EXPECT_TRUE(IOHandler_IsClosing(reader));
  DeviceSends(Counting(5));
  EXPECT_EQ(IOHandler_Read(reader), ResultNoBytes);  // still a valid record, but closed
  EXPECT_EQ(IOHandler_AcquireFirst(list), nullptr);
  IOHandler_Release(reader);  // the last reference frees it

  ScopedBuffer out(100);
  EXPECT_EQ(IOHandler_ReadToBuffer(NewHandler(kIn, 4096), out.get(), 100), ResultOk);
  EXPECT_EQ(out.Bytes(), Counting(5));  // the closing reader took nothing from the device
  List_Destroy(&list);
}

// A close begun on the list ends the read that waits on a silent device without destroying the
// handler: the read gives no bytes, the next one starts no transfer, and the bytes the device
// sends meanwhile stay with the device.
TEST_F(IOHandlerTest, BeginCloseAllEndsTheReadUnderWayAndStartsNoOtherWhileTheHandlerStaysListed) {
  ObjectHeader* listHeader = List_New(ListModeAppend);
  List* list = Access_RecordOf<List>(listHeader, ListClass);
  IOHandler* reader = NewHandler(kIn, 4096);
  ASSERT_EQ(List_Add(list, handlers_.back()), ResultOk);
  handlers_.pop_back();  // the list owns it now
  ASSERT_EQ(MirelSim_SetSilent(id_, 1), 0);
  std::vector<uint8_t> bytes(4096);
  uint32_t got = 1;
  Result waited = ResultOk;
  uint32_t why = 0;  // the driver's reason: cancelled, not its request timeout
  std::thread waiting([&] {
    waited = IOHandler_ReadInto(reader, bytes.data(), 4096, 0, &got);
    why = Sys_LastErrorGet();
  });
  ASSERT_TRUE(simdevices::WaitUntil([&] { return MirelSim_PendingTransfers(id_, kIn) == 1; }));

  IOHandler_BeginCloseAll(list);
  waiting.join();
  EXPECT_EQ(waited, ResultNoBytes);
  EXPECT_EQ(why, SYS_ERROR_OPERATION_ABORTED);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(List_CountGet(list), 1u);
  EXPECT_TRUE(IOHandler_IsClosing(reader));
  DeviceSends(Counting(5));
  EXPECT_EQ(IOHandler_ReadInto(reader, bytes.data(), 4096, 0, &got), ResultNoBytes);

  IOHandler_DestroyAll(list);
  List_Destroy(&list);
  ScopedBuffer out(100);
  EXPECT_EQ(IOHandler_ReadToBuffer(NewHandler(kIn, 4096), out.get(), 100), ResultOk);
  EXPECT_EQ(out.Bytes(), Counting(5));
}

// ---- Class operations --------------------------------------------------------------------------

TEST(IOHandlerClass, DestroyRefusesAnotherClassAndClosesThePipe) {
  ObjectHeader* none = nullptr;
  EXPECT_EQ(IOHandler_Destroy(nullptr), ResultMissing);
  EXPECT_EQ(IOHandler_Destroy(&none), ResultMissing);
  ObjectHeader* buffer = Buffer_Create();
  ObjectHeader* kept = buffer;
  EXPECT_EQ(IOHandler_Destroy(&buffer), ResultWrongClass);
  EXPECT_EQ(buffer, kept);
  EXPECT_NE(Access_RecordOf<Buffer>(kept, BufferClass), nullptr);
  kept->Destroy(&kept);

  ObjectHeader* handler = IOHandler_New(nullptr, 16, "x");
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(IOHandler_Close(IOHandler_FromHeader(handler)), ResultMissing);  // no pipe held
  EXPECT_EQ(handler->Destroy(&handler), static_cast<int32_t>(ResultOk));
  EXPECT_EQ(handler, nullptr);
}

TEST_F(IOHandlerTest, CompareOrdersByPipeHandle) {
  IOHandler* a = NewHandler(kIn, 64);
  IOHandler* b = NewHandler(kOut, 64);
  const bool aFirst = reinterpret_cast<uintptr_t>(a->pipeHandle.load()) < reinterpret_cast<uintptr_t>(b->pipeHandle.load());
  EXPECT_EQ(IOHandler_Compare(a->owner, b->owner), aFirst ? -1 : 1);
  EXPECT_EQ(IOHandler_Compare(b->owner, a->owner), aFirst ? 1 : -1);
  EXPECT_EQ(IOHandler_Compare(a->owner, a->owner), 0);
  EXPECT_EQ(IOHandler_Compare(a->owner, nullptr), 1);
  EXPECT_EQ(IOHandler_Compare(nullptr, a->owner), -1);
}

}  // namespace
