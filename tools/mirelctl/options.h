// SPDX-License-Identifier: MIT
// The command line of mirelctl: one command, at most one serial number, and options written
// --name value or --name=value; "--" ends the options. -h/--help makes the command "help" (with
// the command it stood beside as the serial: `list --help` asks for the help of list) and
// --version makes it "--version", wherever they stand. A refused value is reported with what
// the option accepts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ftd2xx.h"

// The serial line as the host asks the device to run it.
struct LineSettings {
  ULONG baud = FT_BAUD_115200;
  UCHAR wordLength = FT_BITS_8;
  UCHAR parity = FT_PARITY_NONE;
  UCHAR stopBits = FT_STOP_BITS_1;
  USHORT flow = FT_FLOW_NONE;
  ULONG timeoutMs = 500;  // read and write timeout alike
};

struct Options {
  std::string command;
  std::string serial;
  LineSettings line;
  uint32_t bytes = 1u << 20;     // loopback: the pattern's length; receive: at most this many
  bool bytesGiven = false;
  uint32_t minBytes = 0;         // receive: fewer than this many is a failure
  uint32_t chunk = 4096;         // bytes per FT_Write: the device's OUT transfer size
  std::string text;              // send --text
  std::string file;              // send --file
  uint32_t seconds = 0;          // monitor: stop after this long; 0 runs until Ctrl-C
  uint32_t settleMs = 0;         // extra time a newly set-up device list is given to fill
  uint32_t simulate = 0;         // devices to put on the simulated bus first
  std::string link;              // bridge: a symbolic link to the terminal
  bool follow = false;           // bridge: wait for the device to come back when it leaves
};

// Parses argv into *options. On a mistake it returns false and *error says what was wrong.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// "8N1", "7E1", "8O2": data bits, parity (N O E M S), stop bits. False when not of that form.
bool ParseFormat(const std::string& text, LineSettings* line);
// "none", "rtscts", "dtrdsr", "xonxoff". False for any other text.
bool ParseFlow(const std::string& text, USHORT* flow);
// The settings as a person reads them: "115200 baud, 8N1, no flow control, timeouts 500 ms".
std::string DescribeLine(const LineSettings& line);
// Its parts: "8N1"; "RTS/CTS flow control".
std::string DescribeFormat(const LineSettings& line);
std::string DescribeFlow(USHORT flow);

// Every option the parser knows, as written on the command line.
std::vector<std::string> OptionNames();

// The help's lines of these options ("  --baud N          rate in bits per second (115200)");
// without names, of every option. CommonOptionHelp: of the options every command takes.
std::string OptionHelp(const std::vector<std::string>& names);
std::string OptionHelp();
std::string CommonOptionHelp();

// The bytes per second the line carries: each character is a start bit, its data bits, a parity
// bit unless the parity is none, and its stop bits.
double LineBytesPerSecond(const LineSettings& line);
