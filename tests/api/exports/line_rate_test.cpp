// SPDX-License-Identifier: MIT
// The full profile's line rates: the divisor that FT_SetBaudRate sends for each rate of a table
// (nothing for a rate no divisor reaches), and the rate at which the device's paced line then
// carries the host's bytes, with one stop bit or two, timed at the line's far end.
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "support/exports_fixture.h"

namespace {

using Requests = std::vector<MirelSimVendorRequest>;
using Clock = std::chrono::steady_clock;

constexpr uint8_t kBaudDivisor = 3;

struct RateCase {
  ULONG rate;
  FT_STATUS status;
  uint16_t divisor;  // request 3's value when the rate is taken
};

const RateCase kRates[] = {
    {300, FT_OK, 0x2710},       {9600, FT_OK, 0x4138},      {115200, FT_OK, 0x001A},
    {14400, FT_OK, 0x80D0},     {31250, FT_OK, 0x0060},     {230400, FT_OK, 0x000D},
    {250000, FT_OK, 0x000C},    {460800, FT_OK, 0x4006},    {921600, FT_OK, 0x8003},
    {1000000, FT_OK, 0x0003},   {2000000, FT_OK, 0x0001},   {3000000, FT_OK, 0x0000},
    {183, FT_OK, 0x7FFF},       {182, FT_INVALID_BAUD_RATE, 0}, {2500000, FT_INVALID_BAUD_RATE, 0},
    {3100000, FT_INVALID_BAUD_RATE, 0}, {0, FT_INVALID_BAUD_RATE, 0},
};

class LineRates : public FullProfileTest {
 protected:
  void SetUp() override { handle_ = OpenNewDevice("RATES", &id_); }

  int id_ = 0;
  FT_HANDLE handle_ = nullptr;
};

TEST_F(LineRates, EachRateSendsItsDivisorAndARefusedOneNothing) {
  for (const RateCase& c : kRates) {
    SCOPED_TRACE(c.rate);
    const size_t before = VendorRequests(id_).size();
    EXPECT_EQ(FT_SetBaudRate(handle_, c.rate), c.status);
    const Requests all = VendorRequests(id_);
    const Requests sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    const Requests expected = c.status == FT_OK ? Requests{{kBaudDivisor, c.divisor, 0}} : Requests{};
    EXPECT_EQ(sent, expected);
  }
}

// A rate and a format timed on the paced line: the host writes while the line runs, and the
// far end's bytes are counted from the `from`-th to the `to`-th (the line never idles between).
struct TimedCase {
  const char* name;
  ULONG rate;
  UCHAR stopBits;
  uint32_t from;
  uint32_t to;
};

void PrintTo(const TimedCase& c, std::ostream* out) { *out << c.name; }

// One look at the far end: the count of bytes it has got, exact at a moment between `before` and
// `after`.
struct Look {
  Clock::time_point before;
  Clock::time_point after;
  uint32_t count;
};

// When the n-th byte arrived: after the last look that counted fewer, by the first that counted n.
std::pair<Clock::time_point, Clock::time_point> ArrivalOf(const std::vector<Look>& looks, uint32_t n) {
  for (size_t i = 1; i < looks.size(); ++i)
    if (looks[i].count >= n) return {looks[i - 1].before, looks[i].after};
  return {Clock::time_point::max(), Clock::time_point::max()};
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class PacedLineRate : public LineRates, public ::testing::WithParamInterface<TimedCase> {};

// Each window lasts about 0.2 s of line time. The rate is bounded from both sides by when the
// looks were made, so that a look made late (a busy machine) widens the bounds instead of
// skewing them.
TEST_P(PacedLineRate, RunsAtTheRateItWasSetTo) {
  const TimedCase& c = GetParam();
  ASSERT_EQ(MirelSim_SetPacing(id_, 1), 0);
  ASSERT_EQ(FT_SetBaudRate(handle_, c.rate), FT_OK);
  ASSERT_EQ(FT_SetDataCharacteristics(handle_, FT_BITS_8, c.stopBits, FT_PARITY_NONE), FT_OK);
  ASSERT_EQ(FT_SetTimeouts(handle_, 0, 0), FT_OK);
  std::vector<uint8_t> sink(4096);
  std::vector<Look> looks;
  const auto look = [&] {
    Look next{Clock::now(), {}, looks.empty() ? 0 : looks.back().count};
    next.count += MirelSim_Received(id_, sink.data(), static_cast<uint32_t>(sink.size()));
    next.after = Clock::now();
    looks.push_back(next);
  };
  look();  // before the first byte
  const uint32_t total = c.to + 64;
  std::thread writer([&] {
    std::vector<uint8_t> chunk(kWriteTransferSize, 0x55);
    for (uint32_t sent = 0; sent < total;) {
      DWORD written = 0;
      const DWORD count = std::min<DWORD>(total - sent, kWriteTransferSize);
      ASSERT_EQ(FT_Write(handle_, chunk.data(), count, &written), FT_OK);
      sent += written;
    }
  });
  const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
  while (looks.back().count < c.to && Clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    look();
  }
  writer.join();
  ASSERT_GE(looks.back().count, c.to) << "the far end got too few bytes";
  const auto first = ArrivalOf(looks, c.from);
  const auto last = ArrivalOf(looks, c.to);
  const double bits = (c.to - c.from) * (1 + 8 + (c.stopBits == FT_STOP_BITS_2 ? 2 : 1));
  const double fastest = bits / Seconds(last.first - first.second);  // the shortest the window can have lasted
  const double slowest = bits / Seconds(last.second - first.first);
  EXPECT_LE(slowest, c.rate * 1.03) << "between " << slowest << " and " << fastest << " baud";
  EXPECT_GE(fastest, c.rate * 0.97) << "between " << slowest << " and " << fastest << " baud";
}

INSTANTIATE_TEST_SUITE_P(
    Rates, PacedLineRate,
    ::testing::Values(TimedCase{"At183_8N1", 183, FT_STOP_BITS_1, 1, 5},
                      TimedCase{"At9600_8N1", 9600, FT_STOP_BITS_1, 16, 208},
                      TimedCase{"At9600_8N2", 9600, FT_STOP_BITS_2, 16, 190},
                      TimedCase{"At31250_8N1", 31250, FT_STOP_BITS_1, 64, 689},
                      TimedCase{"At115200_8N2", 115200, FT_STOP_BITS_2, 256, 2350}),
    [](const ::testing::TestParamInfo<TimedCase>& info) { return std::string(info.param.name); });

}  // namespace
