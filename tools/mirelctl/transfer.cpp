// SPDX-License-Identifier: MIT
#include "transfer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "library.h"
#include "status.h"

namespace {

std::string Hex(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

// Reads one chunk back and checks it against what was written from `offset` on.
bool VerifyChunk(FT_HANDLE handle, const std::vector<uint8_t>& sent, uint64_t offset, uint32_t timeoutMs) {
  std::vector<uint8_t> back(sent.size());
  uint32_t got = 0;
  if (!ReadUpTo(handle, back.data(), static_cast<uint32_t>(back.size()), &got)) return false;
  if (!MatchesPattern(back.data(), got, offset)) return false;
  if (got < sent.size()) {
    return Failed("loopback: " + std::to_string(got) + " of the " + std::to_string(sent.size()) +
                  " bytes written at offset " + std::to_string(offset) + " came back within " +
                  std::to_string(timeoutMs) + " ms (is the device in loopback?)");
  }
  return true;
}

}  // namespace

bool WriteAll(FT_HANDLE handle, const uint8_t* bytes, uint64_t count, uint32_t chunk, ProgressBar* bar) {
  for (uint64_t done = 0; done < count;) {
    // The last write takes the remainder: 10 bytes with a chunk of 4 go out as 4, 4 and 2.
    const DWORD size = static_cast<DWORD>(std::min<uint64_t>(chunk, count - done));
    DWORD written = 0;
    const FT_STATUS status = D2xx().FT_Write(handle, const_cast<uint8_t*>(bytes + done), size, &written);
    if (status != FT_OK) {
      return Failed("FT_Write of " + std::to_string(size) + " bytes", status,
                    status == FT_FAILED_TO_WRITE_DEVICE ? "a smaller --chunk may fit the device's transfer size" : "");
    }
    // FT_Write can return FT_OK with fewer bytes sent when the write timeout runs out, so the
    // status alone doesn't prove the chunk went out.
    if (written != size) {
      return Failed("FT_Write sent " + std::to_string(written) + " of " + std::to_string(size) + " bytes");
    }
    done += size;
    if (bar != nullptr) bar->Update(done);
  }
  return true;
}

bool ReadUpTo(FT_HANDLE handle, uint8_t* bytes, uint32_t count, uint32_t* got) {
  *got = 0;
  while (*got < count) {
    DWORD received = 0;
    const FT_STATUS status = D2xx().FT_Read(handle, bytes + *got, count - *got, &received);
    if (status != FT_OK) return Failed("FT_Read of " + std::to_string(count - *got) + " bytes", status);
    // A short but non-empty read goes round again for the rest; only an empty one ends the loop,
    // still with true.
    if (received == 0) break;
    *got += std::min<DWORD>(received, count - *got);
  }
  return true;
}

bool ReadQueued(FT_HANDLE handle, uint8_t* bytes, uint32_t count, uint32_t least, uint32_t timeoutMs, uint32_t* got) {
  *got = 0;
  Stopwatch quiet;  // since the last byte came
  while (*got < least) {
    DWORD queued = 0;
    const FT_STATUS status = D2xx().FT_GetQueueStatus(handle, &queued);
    if (status != FT_OK) return Failed("FT_GetQueueStatus", status);
    // An empty queue: a read of one byte sleeps until one comes or the read timeout passed.
    if (queued == 0 && timeoutMs == 0) break;
    const DWORD wanted = std::min<DWORD>(std::max<DWORD>(queued, 1), count - *got);
    DWORD received = 0;
    const FT_STATUS read = D2xx().FT_Read(handle, bytes + *got, wanted, &received);
    if (read != FT_OK) return Failed("FT_Read of " + std::to_string(wanted) + " bytes", read);
    *got += std::min<DWORD>(received, wanted);
    if (received != 0) {
      quiet = Stopwatch();
    } else if (quiet.Seconds() * 1000 >= timeoutMs) {
      break;
    }
  }
  return true;
}

bool MatchesPattern(const uint8_t* bytes, uint32_t count, uint64_t offset) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t expected = PatternByte(offset + i);
    if (bytes[i] != expected) {
      return Failed("loopback: byte " + std::to_string(offset + i) + " came back as " + Hex(bytes[i]) + ", expected " +
                    Hex(expected));
    }
  }
  return true;
}

// Folding in the upper half keeps the pattern from simply repeating every 4 GiB once the offset is
// cut to 32 bits. Offsets 0, 1 and 2 give 0x00, 0x9e and 0x3c.
uint8_t PatternByte(uint64_t offset) {
  // Multiplicative hashing of the offset: the top byte of a 32-bit product with an odd constant.
  const uint32_t mixed = static_cast<uint32_t>(offset ^ (offset >> 32)) * 2654435761u;
  return static_cast<uint8_t>(mixed >> 24);
}

bool RunLoopback(FT_HANDLE handle, uint64_t count, uint32_t chunk, uint32_t timeoutMs, const std::string& note) {
  ProgressBar bar(count);
  const Stopwatch watch;
  std::vector<uint8_t> sent;
  for (uint64_t offset = 0; offset < count; offset += sent.size()) {
    sent.resize(static_cast<size_t>(std::min<uint64_t>(chunk, count - offset)));
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = PatternByte(offset + i);
    // No bar is passed because WriteAll counts from zero in each call; the bar here advances only
    // after a chunk is verified.
    if (!WriteAll(handle, sent.data(), sent.size(), chunk, nullptr) ||
        !VerifyChunk(handle, sent, offset, timeoutMs)) {
      bar.Finish();
      return false;
    }
    bar.Update(offset + sent.size());
  }
  const double seconds = watch.Seconds();
  bar.Finish();
  std::printf("   %llu bytes written and read back, every byte verified: %s%s\n",
              static_cast<unsigned long long>(count), DescribeThroughput(count, seconds).c_str(), note.c_str());
  return true;
}
