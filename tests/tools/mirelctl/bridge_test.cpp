// SPDX-License-Identifier: MIT
// `mirelctl bridge` as programs that do not speak D2XX use it: the bridge runs as the command
// line starts it, on a thread of this program, and the tests open its terminal as a serial port
// is opened (termios), or run stty, Python's termios module and pyserial on it. The device is in
// loopback, on the simulated bus (tools_mirelctl_bridge_tests) or emulated behind usbfs for the
// library for real devices (tools_mirelctl_bridge_usbfs_tests); the suite BridgeOnAPacedLine
// paces the device's line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "library.h"
#include "mirelsim.h"
#include "options.h"
#include "support/sim_bus_test.h"
#include "transfer.h"

namespace {

constexpr char kSerial[] = "BRIDGE01";
#if defined(MIRELCTL_BRIDGE_ON_USBFS)
constexpr LibraryKind kLibrary = LibraryKind::Devices;
#else
constexpr LibraryKind kLibrary = LibraryKind::Simulated;
#endif

// Vendor requests: the baud divisor (3), the data format (4), the flow control (2), the purge (0).
constexpr uint8_t kDivisorRequest = 3, kFormatRequest = 4, kFlowRequest = 2, kResetRequest = 0;
constexpr uint16_t kDivisor115200 = 0x001A, kDivisor57600 = 0xC034, kDivisor19200 = 0x809C, kDivisor9600 = 0x4138;
constexpr uint16_t kPurgeReceive = 1, kPurgeTransmit = 2;
// The modem control lines the device reports as driven: DTR and RTS.
constexpr int kDtrAndRts = 3;

// The bridge's terminal as a program opens a serial port: raw, at a rate of its choice.
class SerialPort {
 public:
  explicit SerialPort(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~SerialPort() { Close(); }
  bool IsOpen() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Raw, the rate, and the control flags to set and to clear.
  bool Set(speed_t speed, tcflag_t set = 0, tcflag_t clear = 0) {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    cfmakeraw(&t);
    cfsetspeed(&t, speed);
    t.c_cflag = (t.c_cflag & ~clear) | set;
    return tcsetattr(fd_, TCSANOW, &t) == 0;
  }
  termios Attributes() const {
    termios t{};
    tcgetattr(fd_, &t);
    return t;
  }
  int Fd() const { return fd_; }

  // Writes `count` bytes of the pattern from `offset` on, in writes of changing sizes, while it
  // reads back what comes and compares every byte. "" when all came back, else the first fault.
  std::string Loop(size_t count, uint64_t offset = 0, int quietMs = 5000) {
    std::vector<uint8_t> out(count), in(65536);
    for (size_t i = 0; i < count; ++i) out[i] = PatternByte(offset + i);
    size_t sent = 0, back = 0, step = 0;
    while (back < count) {
      pollfd port = {fd_, static_cast<short>(POLLIN | (sent < count ? POLLOUT : 0)), 0};
      if (poll(&port, 1, quietMs) <= 0) return std::to_string(back) + " of " + std::to_string(count) + " bytes came back, then none";
      if ((port.revents & (POLLHUP | POLLERR)) != 0) return "the terminal hung up after " + std::to_string(back) + " bytes";
      if ((port.revents & POLLOUT) != 0) {
        const size_t size = std::min<size_t>(count - sent, 1 + (step++ * 977) % 4096);
        const ssize_t written = write(fd_, out.data() + sent, size);
        if (written > 0) sent += static_cast<size_t>(written);
      }
      if ((port.revents & POLLIN) != 0) {
        const ssize_t got = read(fd_, in.data(), in.size());
        if (got < 0) continue;
        for (ssize_t i = 0; i < got; ++i, ++back) {
          if (back >= count || in[i] != out[back]) return "byte " + std::to_string(back) + " came back wrong";
        }
      }
    }
    return "";
  }

 private:
  int fd_;
};

// Runs a program to its end: its exit status (-1 when it could not be run).
int RunProgram(const std::vector<std::string>& words, std::string* output = nullptr) {
  std::string line;
  for (const std::string& word : words) line += "'" + word + "' ";
  FILE* pipe = popen((line + "2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char block[4096];
  std::string text;
  for (size_t got; (got = fread(block, 1, sizeof block, pipe)) != 0;) text.append(block, got);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasDebianPython(const char* module) {
  return access("/usr/bin/python3", X_OK) == 0 &&
         RunProgram({"/usr/bin/python3", "-c", std::string("import ") + module}) == 0;
}

// One loopback device and the bridge on it, started by each test with the command line it wants.
class BridgeTest : public SimBusTest {
 protected:
  void SetUp() override {
    // umockdev sleeps after each emulated request: the least timer slack shortens that.
    prctl(PR_SET_TIMERSLACK, 1);
    std::string error;
    ASSERT_TRUE(LoadD2xxLibrary(kLibrary, &error)) << error;
    id_ = AddDevice(kSerial);
    ASSERT_GT(id_, 0);
    ASSERT_EQ(MirelSim_SetLoopback(id_, 1), 0);
    char folder[] = "/tmp/mirel_bridge_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    link_ = folder_ + "/tty";
  }

  void TearDown() override {
    if (bridge_.joinable()) StopBridge();
    unlink(link_.c_str());
    rmdir(folder_.c_str());
  }

  // `mirelctl bridge BRIDGE01 --link <folder>/tty WORDS...`, on a thread of its own; returns once
  // the link is there, as a program waits for it.
  void StartBridge(std::vector<std::string> words = {}) {
    words.insert(words.begin(), {"mirelctl", "bridge", kSerial, "--link", link_});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(&word[0]);
    Options options;
    std::string error;
    ASSERT_TRUE(ParseOptions(static_cast<int>(argv.size()), argv.data(), &options, &error)) << error;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    exit_ = -1;
    bridge_ = std::thread([this, options] { exit_ = CommandBridge(options); });
    struct stat linked;
    ASSERT_TRUE(simdevices::WaitUntil([&] { return lstat(link_.c_str(), &linked) == 0 || exit_ >= 0; }, 10000));
    ASSERT_LT(exit_, 0) << "the bridge ended at once";
  }

  // Stops the bridge as Ctrl-C does; its exit status.
  int StopBridge() {
    kill(getpid(), SIGINT);
    return AwaitBridgeEnd();
  }
  // Waits for the bridge to end; its exit status. What it printed is in output_ (with the
  // reports of failures while it ran, which are shown once it ended).
  int AwaitBridgeEnd() {
    bridge_.join();
    output_ = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    if (HasFailure()) std::printf("%s", output_.c_str());
    return exit_;
  }

  // Whether the device received that vendor request after the first `from` it received.
  bool Received(uint8_t request, uint16_t value, uint16_t index = 0, size_t from = 0) const {
    const std::vector<MirelSimVendorRequest> requests = VendorRequests(id_);
    for (size_t i = from; i < requests.size(); ++i) {
      if (requests[i].request == request && requests[i].value == value && requests[i].index == index) return true;
    }
    return false;
  }
  bool AwaitRequest(uint8_t request, uint16_t value, uint16_t index = 0, size_t from = 0,
                    uint32_t timeoutMs = 5000) const {
    return simdevices::WaitUntil([&] { return Received(request, value, index, from); }, timeoutMs);
  }
  size_t RequestCount() const { return VendorRequests(id_).size(); }

  // Runs one of the Python scripts beside this file on the terminal of a bridge started at 300
  // baud: it must exit 0, and the device must have taken each of the rates it set.
  void RunPythonScript(const char* script, std::vector<uint16_t> divisors) {
    StartBridge({"--baud", "300"});
    std::string said;
    EXPECT_EQ(RunProgram({"/usr/bin/python3", std::string(MIRELCTL_BRIDGE_SCRIPTS "/") + script, link_}, &said), 0)
        << said;
    for (uint16_t divisor : divisors) EXPECT_TRUE(Received(kDivisorRequest, divisor)) << std::hex << divisor;
    EXPECT_EQ(StopBridge(), kExitOk);
  }

  int id_ = 0;
  std::string folder_;
  std::string link_;
  std::thread bridge_;
  std::atomic<int> exit_{-1};
  std::string output_;
};

using Bridge = BridgeTest;

// A program sets 115200 8N1 and loops a mebibyte through, then 9600 with two stop bits: the rate
// follows, and the terminal shows the stop bits the line runs, the two when the device took them,
// one when it refused them; a rate the device refuses (50 baud) leaves the line and the terminal
// as they were.
TEST_F(Bridge, TheLineFollowsTheTerminalAndEveryByteComesBack) {
  StartBridge({"--baud", "9600"});
  SerialPort port(link_);
  ASSERT_TRUE(port.IsOpen());
  size_t mark = RequestCount();
  ASSERT_TRUE(port.Set(B115200));
  EXPECT_TRUE(AwaitRequest(kDivisorRequest, kDivisor115200, 0, mark));
  EXPECT_EQ(port.Loop(1u << 20), "");

  mark = RequestCount();
  ASSERT_TRUE(port.Set(B9600, CSTOPB | CS7 | PARENB));
  EXPECT_TRUE(AwaitRequest(kDivisorRequest, kDivisor9600, 0, mark));
  const auto stopBitsAgree = [&] {
    return ((port.Attributes().c_cflag & CSTOPB) != 0) == Received(kFormatRequest, 0x1008, 0, mark);
  };
  EXPECT_TRUE(simdevices::WaitUntil(stopBitsAgree)) << "the terminal shows other stop bits than the line runs";
  // The kernel holds a pseudo-terminal at 8 bits without parity, whatever a program sets.
  EXPECT_EQ(port.Attributes().c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(port.Loop(4096, 1u << 20), "");
  EXPECT_TRUE(stopBitsAgree()) << "the terminal shows other stop bits than the line runs";

  ASSERT_TRUE(port.Set(B50));
  EXPECT_TRUE(simdevices::WaitUntil([&] {
    const termios t = port.Attributes();
    return cfgetospeed(&t) == B9600;
  }))
      << "the refused rate stays on the terminal";
  EXPECT_EQ(port.Loop(100), "");
  port.Close();
  EXPECT_EQ(StopBridge(), kExitOk);
  EXPECT_NE(output_.find("the terminal asked for 50 baud: FT_SetBaudRate failed: FT_INVALID_BAUD_RATE"),
            std::string::npos)
      << output_;
}

// --format gives the data bits and parity; CRTSCTS, and IXON with its own VSTART and VSTOP, give
// the flow control.
TEST_F(Bridge, FormatComesFromTheCommandLineAndFlowFromTheTerminal) {
  StartBridge({"--format", "7E1"});
  EXPECT_TRUE(Received(kFormatRequest, 0x0207));
  SerialPort port(link_);
  ASSERT_TRUE(port.Set(B19200, CRTSCTS));
  EXPECT_TRUE(AwaitRequest(kFlowRequest, 0, FT_FLOW_RTS_CTS));
  termios t = port.Attributes();
  t.c_cflag &= ~CRTSCTS;
  t.c_iflag |= IXON | IXOFF;
  t.c_cc[VSTART] = 0x01;
  t.c_cc[VSTOP] = 0x02;
  ASSERT_EQ(tcsetattr(port.Fd(), TCSANOW, &t), 0);
  EXPECT_TRUE(AwaitRequest(kFlowRequest, 0x0201, FT_FLOW_XON_XOFF));
  EXPECT_TRUE(Received(kDivisorRequest, kDivisor19200));
  EXPECT_EQ(StopBridge(), kExitOk);
  EXPECT_NE(output_.find("line: 19200 baud, 7E1, XON/XOFF flow control"), std::string::npos) << output_;
}

// DTR and RTS are up while a program holds the terminal, down at B0 and when the last program
// closes it, unless HUPCL is off.
TEST_F(Bridge, ModemLinesFollowTheProgramsThatHoldTheTerminal) {
  StartBridge();
  const auto lines = [&] { return MirelSim_ModemControl(id_) & kDtrAndRts; };
  EXPECT_TRUE(simdevices::WaitUntil([&] { return lines() == 0; })) << "no program holds it yet";
  SerialPort port(link_);
  EXPECT_TRUE(simdevices::WaitUntil([&] { return lines() == kDtrAndRts; }));
  ASSERT_TRUE(port.Set(B0));
  EXPECT_TRUE(simdevices::WaitUntil([&] { return lines() == 0; }));
  ASSERT_TRUE(port.Set(B57600, 0, HUPCL));
  EXPECT_TRUE(simdevices::WaitUntil([&] { return lines() == kDtrAndRts; }));
  port.Close();
  SerialPort second(link_);
  ASSERT_TRUE(second.Set(B57600, HUPCL));
  second.Close();
  EXPECT_TRUE(simdevices::WaitUntil([&] { return lines() == 0; }));
  EXPECT_EQ(StopBridge(), kExitOk);
}

// tcflush of the terminal's input purges the device's receive side; of its output, its
// transmit side.
TEST_F(Bridge, FlushesReachTheDevice) {
  StartBridge();
  SerialPort port(link_);
  ASSERT_TRUE(port.Set(B115200));
  size_t mark = RequestCount();
  ASSERT_EQ(tcflush(port.Fd(), TCIFLUSH), 0);
  EXPECT_TRUE(AwaitRequest(kResetRequest, kPurgeReceive, 0, mark));
  EXPECT_FALSE(Received(kResetRequest, kPurgeTransmit, 0, mark));
  mark = RequestCount();
  ASSERT_EQ(tcflush(port.Fd(), TCOFLUSH), 0);
  EXPECT_TRUE(AwaitRequest(kResetRequest, kPurgeTransmit, 0, mark));
  EXPECT_FALSE(Received(kResetRequest, kPurgeReceive, 0, mark));
  EXPECT_EQ(port.Loop(1000), "");
  EXPECT_EQ(StopBridge(), kExitOk);
}

// A program that reads slowly gets every byte the device sent, many more than the library's
// receive buffer and the terminal hold together: the rest waits in the device.
TEST_F(Bridge, ASlowReaderLosesNothing) {
  ASSERT_EQ(MirelSim_SetLoopback(id_, 0), 0);
  StartBridge();
  SerialPort port(link_);
  ASSERT_TRUE(port.Set(B115200));
  constexpr size_t kBytes = 512 * 1024;
  std::vector<uint8_t> sent(kBytes);
  for (size_t i = 0; i < kBytes; ++i) sent[i] = PatternByte(i);
  DeviceSends(id_, sent);
  std::vector<uint8_t> got;
  std::vector<uint8_t> block(8192);
  while (got.size() < kBytes) {
    pollfd wait = {port.Fd(), POLLIN, 0};
    if (poll(&wait, 1, 5000) <= 0) break;
    const ssize_t n = read(port.Fd(), block.data(), block.size());
    if (n > 0) got.insert(got.end(), block.begin(), block.begin() + n);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  EXPECT_EQ(got.size(), kBytes);
  EXPECT_TRUE(got == sent) << "bytes came out of order or changed";
  EXPECT_EQ(StopBridge(), kExitOk);
}

// The device leaves while bytes flow: the bridge says so and ends with its own status, and the
// program's terminal hangs up.
TEST_F(Bridge, AnUnplugDuringTrafficEndsTheBridge) {
  StartBridge();
  SerialPort port(link_);
  ASSERT_TRUE(port.Set(B115200));
  std::thread unplug([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    MirelSim_Unplug(id_);
  });
  const std::string fault = port.Loop(1u << 30, 0, 10000);
  unplug.join();
  EXPECT_EQ(fault.find("the terminal hung up"), 0u) << fault;
  EXPECT_EQ(AwaitBridgeEnd(), kExitDeviceLeft);
  EXPECT_NE(output_.find("BRIDGE01 left\n"), std::string::npos) << output_;
  struct stat linked;
  EXPECT_NE(lstat(link_.c_str(), &linked), 0) << "the link outlived the bridge";
}

// Ctrl-C ends the bridge also while a write waits for the device without end (a stalled pipe).
TEST_F(Bridge, StoppingEndsAWriteThatWaits) {
  StartBridge();
  ASSERT_EQ(MirelSim_StallPipe(id_, simdevices::kOutPipe, 1), 0);
  SerialPort port(link_);
  ASSERT_TRUE(port.Set(B115200));
  ASSERT_EQ(write(port.Fd(), "waits", 5), 5);
  ASSERT_TRUE(simdevices::WaitUntil([&] { return MirelSim_PendingTransfers(id_, simdevices::kOutPipe) > 0; }));
  EXPECT_EQ(StopBridge(), kExitOk);
  EXPECT_EQ(MirelSim_PendingTransfers(id_, simdevices::kOutPipe), 0u);
}

// With --follow the bridge waits for the device, opens it again with the line the terminal set,
// and the program goes on with the same terminal.
TEST_F(Bridge, FollowOpensTheDeviceAgainWhenItReturns) {
  StartBridge({"--follow"});
  SerialPort port(link_);
  ASSERT_TRUE(port.Set(B57600));
  EXPECT_EQ(port.Loop(10000), "");
  const size_t mark = RequestCount();
  ASSERT_EQ(MirelSim_Unplug(id_), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(MirelSim_Plug(id_), 0);
  EXPECT_TRUE(AwaitRequest(kDivisorRequest, kDivisor57600, 0, mark, 10000)) << "the line was not set again";
  EXPECT_EQ(port.Loop(10000, 10000), "");
  EXPECT_EQ(StopBridge(), kExitOk);
  EXPECT_NE(output_.find("BRIDGE01 left; waiting for it to come back\nBRIDGE01 is back: 57600 baud, 8N1"),
            std::string::npos)
      << output_;
}

// stty sets the line through the terminal and reads it back; a rate the device refuses is set
// back on the terminal.
TEST_F(Bridge, SttySetsTheLine) {
  StartBridge({"--baud", "9600"});
  std::string said;
  ASSERT_EQ(RunProgram({"stty", "-F", link_, "57600", "crtscts"}, &said), 0) << said;
  EXPECT_TRUE(AwaitRequest(kDivisorRequest, kDivisor57600));
  EXPECT_TRUE(AwaitRequest(kFlowRequest, 0, FT_FLOW_RTS_CTS));
  ASSERT_EQ(RunProgram({"stty", "-F", link_, "-crtscts", "ixon", "start", "^A", "stop", "^B"}, &said), 0) << said;
  EXPECT_TRUE(AwaitRequest(kFlowRequest, 0x0201, FT_FLOW_XON_XOFF));
  RunProgram({"stty", "-F", link_, "50"});
  EXPECT_TRUE(simdevices::WaitUntil([&] { return RunProgram({"stty", "-F", link_, "speed"}, &said) == 0 && said == "57600\n"; }))
      << said;
  EXPECT_EQ(StopBridge(), kExitOk);
}

// A terminal program, picocom, at 57600 baud: what is typed goes out and comes back on its screen,
// every byte.
TEST_F(Bridge, ATerminalProgramUsesTheTerminal) {
  if (access("/usr/bin/picocom", X_OK) != 0) GTEST_SKIP() << "picocom is not installed";
  StartBridge();
  std::string typed;
  for (int line = 0; typed.size() < 3000; ++line) typed += "line " + std::to_string(line) + " through the bridge\r\n";
  const std::string input = folder_ + "/typed";
  FILE* file = std::fopen(input.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(typed.data(), 1, typed.size(), file);
  std::fclose(file);
  std::string screen;
  // -q: only what the device sends is shown; -x: it exits once nothing came for a second.
  EXPECT_EQ(RunProgram({"sh", "-c", "exec /usr/bin/picocom -q -b 57600 -x 1000 \"$0\" < \"$1\"", link_, input}, &screen), 0);
  unlink(input.c_str());
  EXPECT_EQ(screen, typed);
  EXPECT_TRUE(Received(kDivisorRequest, kDivisor57600));
  EXPECT_EQ(StopBridge(), kExitOk);
}

// Python's own termios module, as a script without a serial library uses the terminal.
TEST_F(Bridge, PythonTermiosSetsTheLine) {
  if (!HasDebianPython("termios")) GTEST_SKIP() << "Debian's python3 is not installed";
  RunPythonScript("termios_loop.py", {kDivisor19200});
}

// Debian's pyserial, as its users open a serial port: several rates, timeouts, every byte checked.
TEST_F(Bridge, PyserialUsesTheTerminal) {
  if (!HasDebianPython("serial")) GTEST_SKIP() << "Debian's python3-serial is not installed";
  RunPythonScript("pyserial_loop.py", {kDivisor9600, kDivisor19200, kDivisor57600, kDivisor115200});
}

// ---- On a paced line ------------------------------------------------------------------------------
using BridgeOnAPacedLine = BridgeTest;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The bytes cross the line at the rate the program set, 115200 and then 9600. The program asks
// for RTS/CTS flow control, as one that must lose no byte does: in loopback the device's RTS
// holds its own transmitter while its receive buffer is full, so a host that reads late (a loaded
// machine) slows the line down instead of losing bytes.
TEST_F(BridgeOnAPacedLine, ThePacedLineRunsAtTheTerminalsRate) {
  ASSERT_EQ(MirelSim_SetPacing(id_, 1), 0);
  StartBridge({"--baud", "300"});
  SerialPort port(link_);
  ASSERT_TRUE(port.Set(B300, CRTSCTS));
  ASSERT_TRUE(AwaitRequest(kFlowRequest, 0, FT_FLOW_RTS_CTS));
  const struct {
    speed_t speed;
    uint16_t divisor;
    double bytesPerSecond;  // 10 bits per character, 8N1
    size_t bytes;           // half a second's worth
  } rates[] = {{B115200, kDivisor115200, 11520, 5760}, {B9600, kDivisor9600, 960, 480}};
  uint64_t offset = 0;
  for (const auto& rate : rates) {
    const size_t mark = RequestCount();
    ASSERT_TRUE(port.Set(rate.speed, CRTSCTS));
    ASSERT_TRUE(AwaitRequest(kDivisorRequest, rate.divisor, 0, mark));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Loop(rate.bytes, offset), "");
    const double lineSeconds = rate.bytes / rate.bytesPerSecond;
    EXPECT_GE(Seconds(start), 0.95 * lineSeconds) << rate.divisor;
    EXPECT_LE(Seconds(start), 3 * lineSeconds + 0.5) << rate.divisor;
    offset += rate.bytes;
  }
  EXPECT_EQ(StopBridge(), kExitOk);
}

// A program that writes faster than the line carries is held back: the terminal fills while the
// device's writes are behind, and every byte reaches the far end in order.
TEST_F(BridgeOnAPacedLine, AFastWriterIsHeldBackAndLosesNothing) {
  ASSERT_EQ(MirelSim_SetLoopback(id_, 0), 0);
  ASSERT_EQ(MirelSim_SetPacing(id_, 1), 0);
  StartBridge({"--baud", "300"});
  SerialPort port(link_);
  const size_t mark = RequestCount();
  ASSERT_TRUE(port.Set(B115200));
  ASSERT_TRUE(AwaitRequest(kDivisorRequest, kDivisor115200, 0, mark));
  constexpr size_t kBytes = 32 * 1024;
  std::vector<uint8_t> sent(kBytes);
  for (size_t i = 0; i < kBytes; ++i) sent[i] = PatternByte(i);
  size_t written = 0;
  bool heldBack = false;
  while (written < kBytes) {
    const ssize_t n = write(port.Fd(), sent.data() + written, kBytes - written);
    if (n > 0) written += static_cast<size_t>(n);
    if (n < 0 && errno == EAGAIN) {
      heldBack = true;
      pollfd wait = {port.Fd(), POLLOUT, 0};
      poll(&wait, 1, 5000);
    }
  }
  EXPECT_TRUE(heldBack) << "the terminal took every byte at once";
  std::vector<uint8_t> received;
  simdevices::WaitUntil([&] {
    const std::vector<uint8_t> more = simdevices::TakeReceived(id_);
    received.insert(received.end(), more.begin(), more.end());
    return received.size() >= kBytes;
  }, 10000);
  EXPECT_TRUE(received == sent) << received.size() << " bytes arrived";
  EXPECT_EQ(StopBridge(), kExitOk);
}

}  // namespace
