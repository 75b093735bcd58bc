#include "stream.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "progress.h"
#include "status.h"
#include "transfer.h"

namespace {

// Writes the pattern until it is all out, a write fails, or the reader asks it to stop.
void WritePattern(FT_HANDLE handle, uint64_t count, uint32_t chunk, const std::atomic<bool>* stop,
                  std::atomic<bool>* failed) {
  std::vector<uint8_t> block;
  for (uint64_t offset = 0; offset < count && !stop->load(); offset += block.size()) {
    block.resize(static_cast<size_t>(std::min<uint64_t>(chunk, count - offset)));
    for (size_t i = 0; i < block.size(); ++i) block[i] = PatternByte(offset + i);
    if (!WriteAll(handle, block.data(), block.size(), chunk, nullptr)) {
      failed->store(true);
      return;
    }
  }
}

}  // namespace

StreamResult StreamLoopback(FT_HANDLE handle, uint64_t count, uint32_t chunk, uint32_t quietMs) {
  StreamResult result;
  ProgressBar bar(count);
  std::atomic<bool> stop{false};
  std::atomic<bool> writeFailed{false};
  const Stopwatch watch;
  std::thread writer(WritePattern, handle, count, chunk, &stop, &writeFailed);

  std::vector<uint8_t> back(std::min<uint64_t>(count, 4096));
  uint64_t done = 0;
  bool fault = false;
  while (done < count && !fault) {
    const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(back.size(), count - done));
    uint32_t got = 0;
    fault = !ReadQueued(handle, back.data(), wanted, quietMs, &got) || !MatchesPattern(back.data(), got, done);
    done += got;
    bar.Update(done);
    if (!fault && got == 0) {
      fault = true;
      // A failed write has been reported by the writer.
      if (!writeFailed.load()) {
        Failed("loopback: " + std::to_string(done) + " of " + std::to_string(count) + " bytes came back, then none for " +
               std::to_string(quietMs) + " ms");
      }
    }
  }
  result.seconds = watch.Seconds();
  stop.store(true);
  writer.join();
  bar.Finish();
  result.verified = !fault && !writeFailed.load();
  return result;
}
