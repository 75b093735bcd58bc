// SPDX-License-Identifier: MIT
// A progress bar for long transfers, and the figures printed after them.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

// Draws "[#########           ]  45%" on standard output, only when it is a terminal, so that
// piped output and test logs stay clean.
class ProgressBar {
 public:
  explicit ProgressBar(uint64_t total);
  ~ProgressBar() { Finish(); }
  // Redraws when the percentage changed.
  void Update(uint64_t done);
  // Ends the bar's line; later calls do nothing.
  void Finish();

 private:
  uint64_t total_;
  bool shown_;
  int drawnPercent_ = -1;
};

class Stopwatch {
 public:
  double Seconds() const;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// "11.25 KiB/s", "2.86 MiB/s": KiB/s below a mebibyte per second.
std::string DescribeRate(double bytesPerSecond);
// "1.00 MiB in 0.350 s, 2.86 MiB/s"; KiB below a mebibyte, bytes below a kibibyte.
std::string DescribeThroughput(uint64_t bytes, double seconds);
