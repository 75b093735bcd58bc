// SPDX-License-Identifier: MIT
#include "bridge_terminal.h"

// The kernel's own terminal records (termios2, with the rate as a number): the C library's
// <termios.h> declares another struct termios, so it is not included here.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

struct RateCode {
  uint32_t baud;
  unsigned code;
};
// The rates a terminal names by a code of its own; any other travels as BOTHER with the number.
constexpr RateCode kRateCodes[] = {
    {0, B0},           {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},         {1200, B1200},
    {1800, B1800},     {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},   {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},
    {500000, B500000}, {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000},
    {4000000, B4000000},
};

// Reads errno, so it must run before another call can overwrite the failure it reports.
std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool Get(int master, termios2* attributes) { return ioctl(master, TCGETS2, attributes) == 0; }
bool Set(int master, const termios2& attributes) { return ioctl(master, TCSETS2, &attributes) == 0; }

// A rate in the table gets its own code: 9600 gives B9600. One outside it, such as 250000, keeps
// BOTHER, and the kernel then takes the number from the speed fields.
void SetRate(termios2* attributes, uint32_t baud) {
  unsigned code = BOTHER;
  for (const RateCode& rate : kRateCodes) {
    if (rate.baud == baud) code = rate.code;
  }
  // The input rate's code (CBAUD shifted by IBSHIFT) is cleared as well; zero there makes the
  // input rate follow the output rate.
  attributes->c_cflag = (attributes->c_cflag & ~(CBAUD | (CBAUD << IBSHIFT))) | code;
  attributes->c_ispeed = attributes->c_ospeed = baud;
}

// Changes only the bits and characters named here. It must run after MakeRaw, which clears IXON
// and IXOFF, and it does not apply wanted.extproc: Open sets EXTPROC itself.
void SetAttributes(termios2* t, const TerminalAttributes& wanted) {
  SetRate(t, wanted.baud);
  t->c_cflag = (t->c_cflag & ~(CSTOPB | CRTSCTS | HUPCL)) | (wanted.twoStopBits ? CSTOPB : 0) |
               (wanted.rtsCts ? CRTSCTS : 0) | (wanted.hangUpOnClose ? HUPCL : 0);
  t->c_iflag = (t->c_iflag & ~(IXON | IXOFF)) | (wanted.xonXoff ? IXON | IXOFF : 0);
  t->c_cc[VSTART] = wanted.start;
  t->c_cc[VSTOP] = wanted.stop;
}

// What a serial port opened raw shows: bytes pass unchanged both ways.
void MakeRaw(termios2* t) {
  t->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t->c_oflag &= ~OPOST;
  t->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // CLOCAL makes the terminal ignore modem status lines, so opening the slave does not wait for a
  // carrier.
  t->c_cflag = (t->c_cflag & ~(CSIZE | PARENB)) | CS8 | CREAD | CLOCAL;
  // With VMIN 1 and VTIME 0 a program's blocking read returns as soon as one byte is there, with
  // no timeout.
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

}  // namespace

Terminal::~Terminal() {
  if (!link_.empty()) {
    char target[PATH_MAX];
    // readlink adds no terminating zero, so the comparison below builds its string from the
    // returned length.
    const ssize_t length = readlink(link_.c_str(), target, sizeof target - 1);
    // Another bridge may have renamed its own link over this path since; that one names a
    // different slave and stays.
    if (length > 0 && slavePath_ == std::string(target, static_cast<size_t>(length))) unlink(link_.c_str());
  }
  if (openings_ >= 0) close(openings_);
  if (master_ >= 0) close(master_);
}

// A failure part way leaves the descriptors opened so far in the members, and the destructor
// closes them.
bool Terminal::Open(const TerminalAttributes& initial, std::string* error) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // The comma expression stores the message first and then returns false; the other failures here
  // use the same form.
  if (master_ < 0) return *error = Reason("cannot open a pseudo-terminal"), false;
  char name[128];
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    return *error = Reason("cannot unlock the pseudo-terminal"), false;
  }
  slavePath_ = name;
  int on = 1;
  // Read takes the first byte of each packet as its type, which holds only in packet mode.
  if (ioctl(master_, TIOCPKT, &on) != 0) return *error = Reason("cannot put the pseudo-terminal in packet mode"), false;
  termios2 attributes{};
  if (!Get(master_, &attributes)) return *error = Reason("cannot read the terminal's attributes"), false;
  MakeRaw(&attributes);
  SetAttributes(&attributes, initial);
  attributes.c_lflag |= EXTPROC;
  if (!Set(master_, attributes)) return *error = Reason("cannot set the terminal's attributes"), false;
  // Until a slave has been closed once, the master cannot tell whether a program holds it.
  const int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return *error = Reason(("cannot open " + slavePath_).c_str()), false;
  close(slave);
  // The master cannot tell when a program opens the slave; the slave's node can.
  openings_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The watch is added after the slave was opened and closed above, so those two leave no event.
  // Failing to watch is no error: OpeningsFd then gives -1 and the session looks on a timer.
  if (openings_ >= 0 && inotify_add_watch(openings_, name, IN_OPEN | IN_CLOSE) < 0) {
    close(openings_);
    openings_ = -1;
  }
  // The control packet of our own attributes is not news to anyone.
  uint8_t ignored[1];
  // Room for one byte is enough, since a control packet is only its leading byte; with nothing
  // waiting, the non-blocking master returns at once.
  Read(ignored, sizeof ignored);
  return true;
}

bool Terminal::Link(const std::string& link, std::string* error) {
  struct stat existing;
  // lstat looks at the link itself and not at its target, so a link left by an earlier bridge
  // counts as a link even when its terminal is gone. A path that does not exist passes too.
  if (lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
    return *error = link + " exists and is not a symbolic link: not replaced", false;
  }
  // Made beside it and renamed over it, so that the path always names a terminal.
  const std::string fresh = link + ".mirelctl-" + std::to_string(getpid());
  // A leftover of the same name would make symlink fail.
  unlink(fresh.c_str());
  if (symlink(slavePath_.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link.c_str()) != 0) {
    // The reason is taken before unlink, which may change errno.
    const std::string reason = Reason(("cannot make the link " + link).c_str());
    unlink(fresh.c_str());
    return *error = reason, false;
  }
  // Set only once the link is in place, so the destructor leaves alone a path that this terminal
  // never took.
  link_ = link;
  return true;
}

TerminalPacket Terminal::Read(uint8_t* data, uint32_t capacity) {
  TerminalPacket packet;
  // One byte in front of every packet: TIOCPKT_DATA (0) before data, else the control bits.
  uint8_t buffer[1 + 65536];
  // One byte more than the data, for the leading type byte: a capacity of 4096 reads up to 4097,
  // and a full read then gives 4096 data bytes.
  const size_t wanted = 1 + (capacity < 65536 ? capacity : 65536);
  const ssize_t got = read(master_, buffer, wanted);
  if (got < 0) {
    // The master answers EIO once the last slave is closed. Other errors, such as EAGAIN when no
    // packet waits, count as Nothing.
    packet.kind = errno == EIO ? TerminalPacket::Closed : TerminalPacket::Nothing;
    return packet;
  }
  if (got == 0) return packet;
  if (buffer[0] == TIOCPKT_DATA) {
    packet.kind = TerminalPacket::Data;
    packet.dataBytes = static_cast<uint32_t>(got - 1);
    std::memcpy(data, buffer + 1, packet.dataBytes);
    return packet;
  }
  packet.kind = TerminalPacket::Control;
  // One packet can carry several of these bits, so each is tested by itself. A control packet with
  // none of them keeps all three flags false.
  packet.attributesChanged = (buffer[0] & TIOCPKT_IOCTL) != 0;
  packet.inputFlushed = (buffer[0] & TIOCPKT_FLUSHREAD) != 0;
  packet.outputFlushed = (buffer[0] & TIOCPKT_FLUSHWRITE) != 0;
  return packet;
}

// The count may be less than asked, and Deliver goes on from there. On 0 it waits for POLLOUT and
// tries again; on -1 it drops the rest.
long Terminal::Write(const uint8_t* bytes, uint32_t count) {
  if (!HeldOpen()) return -1;
  const ssize_t written = write(master_, bytes, count);
  if (written >= 0) return written;
  return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

bool Terminal::HeldOpen() const {
  // POLLHUP is reported even when no events are asked for, and the zero timeout makes this a look
  // without waiting. A failed poll counts as not held.
  pollfd master = {master_, 0, 0};
  return poll(&master, 1, 0) >= 0 && (master.revents & POLLHUP) == 0;
}

// The events' contents do not matter, only that some came. The session calls this before HeldOpen,
// so an opening after the drain makes the descriptor readable again and is not missed.
void Terminal::ForgetOpenings() {
  char events[4096];
  while (openings_ >= 0 && read(openings_, events, sizeof events) > 0) {
  }
}

bool Terminal::Attributes(TerminalAttributes* attributes) const {
  termios2 t{};
  if (!Get(master_, &t)) return false;
  // B0 is told by its code; for other rates c_ospeed holds the number, whether the rate has a code
  // or travels as BOTHER.
  attributes->baud = (t.c_cflag & CBAUD) == B0 ? 0 : t.c_ospeed;
  attributes->twoStopBits = (t.c_cflag & CSTOPB) != 0;
  attributes->rtsCts = (t.c_cflag & CRTSCTS) != 0;
  // Either direction alone turns on XON/XOFF for the line, which has a single flow mode for both.
  attributes->xonXoff = (t.c_iflag & (IXON | IXOFF)) != 0;
  attributes->start = t.c_cc[VSTART];
  attributes->stop = t.c_cc[VSTOP];
  attributes->hangUpOnClose = (t.c_cflag & HUPCL) != 0;
  attributes->extproc = (t.c_lflag & EXTPROC) != 0;
  return true;
}

// Reads the attributes afresh and changes only the rate, stop bits and EXTPROC. If a program's
// rate was refused while the line runs 9600, the terminal shows 9600 again.
bool Terminal::WriteBack(uint32_t baud, bool twoStopBits) {
  termios2 t{};
  if (!Get(master_, &t)) return false;
  SetRate(&t, baud);
  t.c_cflag = (t.c_cflag & ~CSTOPB) | (twoStopBits ? CSTOPB : 0);
  t.c_lflag |= EXTPROC;
  return Set(master_, t);
}
