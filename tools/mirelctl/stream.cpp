// SPDX-License-Identifier: MIT
#include "stream.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "progress.h"
#include "status.h"
#include "transfer.h"

namespace {

// The data bytes of one IN packet of the device.
constexpr uint64_t kPacketData = 62;

// What the reader and the writer share; the writer sleeps on `progress` while its window is full.
class Stream {
 public:
  // The reader verified bytes up to `done`.
  void ReadBack(uint64_t done) {
    std::lock_guard<std::mutex> lock(mutex_);
    readBack_ = done;
    progress_.notify_one();
  }
  // The reader gave up: the writer stops.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    progress_.notify_one();
  }
  // Waits until at least `wanted` bytes of the window are free (or the reader stopped) and returns
  // how many are; 0 once stopped.
  uint64_t AwaitRoom(uint64_t written, uint32_t window, uint64_t wanted) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto room = [&] { return window - std::min<uint64_t>(window, written - readBack_); };
    progress_.wait(lock, [&] { return stop_ || room() >= wanted; });
    return stop_ ? 0 : room();
  }
  void WriteFailed() {
    std::lock_guard<std::mutex> lock(mutex_);
    writeFailed_ = true;
  }
  bool writeFailed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writeFailed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable progress_;
  uint64_t readBack_ = 0;  // bytes read back and verified so far
  bool stop_ = false;
  bool writeFailed_ = false;
};

// Writes the pattern until it is all out, a write fails, or the reader gives up. At most
// `window` bytes are on their way at any time; with less than a packet's worth of room it waits
// for the reader rather than write a sliver.
void WritePattern(FT_HANDLE handle, uint64_t count, uint32_t chunk, uint32_t window, Stream* stream) {
  std::vector<uint8_t> block;
  for (uint64_t offset = 0; offset < count; offset += block.size()) {
    const uint64_t room = stream->AwaitRoom(offset, window, std::min<uint64_t>(kPacketData, count - offset));
    if (room == 0) return;
    block.resize(static_cast<size_t>(std::min<uint64_t>(std::min<uint64_t>(chunk, room), count - offset)));
    for (size_t i = 0; i < block.size(); ++i) block[i] = PatternByte(offset + i);
    if (!WriteAll(handle, block.data(), block.size(), chunk, nullptr)) {
      stream->WriteFailed();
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
    stream.ReadBack(done);
    bar.Update(done);
    if (!fault && got == 0) {
      fault = true;
      // A failed write has been reported by the writer.
      if (!stream.writeFailed()) {
        Failed("loopback: " + std::to_string(done) + " of " + std::to_string(count) + " bytes came back, then none for " +
               std::to_string(quietMs) + " ms");
      }
    }
  }
  result.seconds = watch.Seconds();
  stream.Stop();
  writer.join();
  bar.Finish();
  result.verified = !fault && !stream.writeFailed();
  return result;
}
