// SPDX-License-Identifier: MIT
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kBarWidth = 40;
constexpr double kMiB = 1024.0 * 1024.0;

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

}  // namespace

// A total of zero also hides the bar, which keeps Update from dividing by zero.
ProgressBar::ProgressBar(uint64_t total) : total_(total), shown_(total != 0 && isatty(STDOUT_FILENO) == 1) {}

void ProgressBar::Update(uint64_t done) {
  if (!shown_) return;
  // Division rounds down, so 100 appears only when everything is done.
  const int percent = static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
  if (percent == drawnPercent_) return;
  drawnPercent_ = percent;
  // 45 percent fills 45 * 40 / 100 = 18 of the 40 places.
  const int filled = percent * kBarWidth / 100;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, ' ');
  std::printf("\r   [%s] %3d%%", bar.c_str(), percent);
  std::fflush(stdout);
}

void ProgressBar::Finish() {
  // When nothing was drawn there is no line to end.
  if (!shown_ || drawnPercent_ < 0) return;
  std::printf("\n");
  shown_ = false;
}

double Stopwatch::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string DescribeRate(double bytesPerSecond) {
  char text[48];
  if (bytesPerSecond >= kMiB) {
    std::snprintf(text, sizeof text, "%.2f MiB/s", bytesPerSecond / kMiB);
  } else {
    std::snprintf(text, sizeof text, "%.2f KiB/s", bytesPerSecond / 1024.0);
  }
  return text;
}

std::string DescribeThroughput(uint64_t bytes, double seconds) {
  char amount[48];
  if (bytes >= 1024 * 1024) {
    std::snprintf(amount, sizeof amount, "%.2f MiB", static_cast<double>(bytes) / kMiB);
  } else if (bytes >= 1024) {
    std::snprintf(amount, sizeof amount, "%.2f KiB", static_cast<double>(bytes) / 1024.0);
  } else {
    std::snprintf(amount, sizeof amount, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  // Without a measurable time there is no rate to give, and dividing by it is avoided.
  if (seconds <= 0) return amount;
  return std::string(amount) + " in " + FormatSeconds(seconds) + ", " + DescribeRate(static_cast<double>(bytes) / seconds);
}
