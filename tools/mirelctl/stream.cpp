// SPDX-License-Identifier: MIT
#include "stream.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "device_list.h"
#include "progress.h"
#include "status.h"
#include "transfer.h"

namespace {

// The data bytes of one IN packet of the device.
constexpr uint64_t kPacketData = 62;

// What the reader and the writer share.
struct Stream {
  std::atomic<uint64_t> readBack{0};  // bytes read back and verified so far
  std::atomic<bool> stop{false};      // the reader gave up
  std::atomic<bool> writeFailed{false};
};

// Writes the pattern until it is all out, a write fails, or the reader gives up. At most
// `window` bytes are on their way at any time.
void WritePattern(FT_HANDLE handle, uint64_t count, uint32_t chunk, uint32_t window, Stream* stream) {
  std::vector<uint8_t> block;
  for (uint64_t offset = 0; offset < count && !stream->stop.load(); offset += block.size()) {
    const uint64_t room = window - std::min<uint64_t>(window, offset - stream->readBack.load());
    // Less than a packet's worth of room: wait for the reader rather than write a sliver.
    if (room < std::min<uint64_t>(kPacketData, count - offset)) {
      block.clear();
      SleepMs(1);
      continue;
    }
    block.resize(static_cast<size_t>(std::min<uint64_t>(std::min<uint64_t>(chunk, room), count - offset)));
    for (size_t i = 0; i < block.size(); ++i) block[i] = PatternByte(offset + i);
    if (!WriteAll(handle, block.data(), block.size(), chunk, nullptr)) {
      stream->writeFailed.store(true);
      return;
    }
  }
}

}  // namespace

StreamResult StreamLoopback(FT_HANDLE handle, uint64_t count, uint32_t chunk, uint32_t window, uint32_t quietMs) {
  StreamResult result;
  ProgressBar bar(count);
  Stream stream;
  const Stopwatch watch;
  std::thread writer(WritePattern, handle, count, chunk, window, &stream);

  std::vector<uint8_t> back(std::min<uint64_t>(count, 4096));
  uint64_t done = 0;
  bool fault = false;
  while (done < count && !fault) {
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(back.size(), count - done));
    uint32_t got = 0;
    // Whatever came, as soon as it came, so that the writer may go on.
    fault = !ReadQueued(handle, back.data(), wanted, 1, quietMs, &got) || !MatchesPattern(back.data(), got, done);
    done += got;
    stream.readBack.store(done);
    bar.Update(done);
    if (!fault && got == 0) {
      fault = true;
      // A failed write has been reported by the writer.
      if (!stream.writeFailed.load()) {
        Failed("loopback: " + std::to_string(done) + " of " + std::to_string(count) + " bytes came back, then none for " +
               std::to_string(quietMs) + " ms");
      }
    }
  }
  result.seconds = watch.Seconds();
  stream.stop.store(true);
  writer.join();
  bar.Finish();
  result.verified = !fault && !stream.writeFailed.load();
  return result;
}
