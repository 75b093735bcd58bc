// SPDX-License-Identifier: MIT
// The pseudo-terminal that `mirelctl bridge` gives a device (Linux): its master side, kept by the
// bridge in packet mode, and the slave side that programs open as a serial port. The master
// hears of every change of the slave's attributes: EXTPROC stays set on the terminal, so that
// each tcsetattr arrives as a control packet.
//
// Only this file's source sees the kernel's terminal records; the rest of the bridge reads and
// writes the attributes as TerminalAttributes.
#pragma once
#include <cstdint>
#include <string>

// The attributes of the slave that reach the device's line. Character size and parity are not
// among them: the kernel keeps every pseudo-terminal at 8 bits without parity, whatever a program
// sets.
struct TerminalAttributes {
  uint32_t baud = 0;         // bits per second; 0 is B0, the hang-up rate
  bool twoStopBits = false;  // CSTOPB
  bool rtsCts = false;       // CRTSCTS
  bool xonXoff = false;      // IXON or IXOFF
  uint8_t start = 0x11;      // VSTART
  uint8_t stop = 0x13;       // VSTOP
  bool hangUpOnClose = true; // HUPCL
  bool extproc = true;       // EXTPROC: without it the master would hear of no further change
};

// A packet read off the master: data the program wrote, or the kernel's word that something
// happened on the terminal.
struct TerminalPacket {
  enum Kind { Data, Control, Nothing, Closed } kind = Nothing;  // Nothing: none waiting; Closed: no program has it open
  uint32_t dataBytes = 0;        // Data: how many, at the start of the caller's buffer
  bool attributesChanged = false;  // Control: a tcsetattr
  bool inputFlushed = false;       // Control: tcflush of the terminal's input (what the device sent)
  bool outputFlushed = false;      // Control: tcflush of the terminal's output (what goes to the device)
};

class Terminal {
 public:
  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal();

  // Opens a new pseudo-terminal: the master non-blocking and in packet mode, the slave raw (no
  // echo, no line editing, no translation of bytes), 8 bits, with the given attributes and
  // EXTPROC; then opened and closed once, so that the master reports "no program has it open"
  // until one does. False with *error saying why.
  bool Open(const TerminalAttributes& initial, std::string* error);
  const std::string& SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }

  // Makes `link` a symbolic link to the slave; an existing symbolic link there is replaced,
  // anything else is refused. The link is removed again by the destructor, if it still points to
  // this terminal's slave.
  bool Link(const std::string& link, std::string* error);

  // One packet off the master, at most `capacity` data bytes into `data`; never blocks.
  TerminalPacket Read(uint8_t* data, uint32_t capacity);
  // Writes bytes to the program; never blocks: how many the terminal took (0 when it is full), or
  // -1 when no program has it open.
  long Write(const uint8_t* bytes, uint32_t count);
  // Whether a program holds the slave open.
  bool HeldOpen() const;
  // Readable when a program has opened or closed the slave since the last ForgetOpenings; -1
  // where the system cannot watch the slave (the caller then looks from time to time).
  int OpeningsFd() const { return openings_; }
  void ForgetOpenings();

  // The slave's attributes as a program last set them.
  bool Attributes(TerminalAttributes* attributes) const;
  // Writes back the rate and stop bits that the line runs (where the device refused the program's)
  // and sets EXTPROC again; the other attributes are kept as they are at this moment.
  bool WriteBack(uint32_t baud, bool twoStopBits);

 private:
  int master_ = -1;
  int openings_ = -1;
  std::string slavePath_;
  std::string link_;
};
