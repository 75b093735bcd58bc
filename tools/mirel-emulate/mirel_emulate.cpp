// SPDX-License-Identifier: MIT
// mirel-emulate: runs a host program, unchanged, on Mirel devices emulated behind usbfs. This
// process hosts the emulation (libmirelsim-usbfs, under umockdev's preload, which it links) and
// starts the program with the preload in its environment: the library for real devices in the
// program then finds the emulated devices where it looks for real ones, and its requests on
// their nodes are answered here. The program's exit status becomes this one's.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mirelsim.h"

namespace {

// Exit statuses of the runner itself, as env(1) and the shells use them.
constexpr int kExitUsage = 2;
constexpr int kExitFailed = 125;       // the emulation could not be set up
constexpr int kExitNotExecutable = 126;
constexpr int kExitNotFound = 127;

constexpr uint16_t kMirelVendor = 0x0403;
constexpr uint16_t kMirelProduct = 0x8c70;
constexpr unsigned kMaxDevices = 100;  // the emulated bus numbers its devices 2 to 127
// A D2XX device-list entry holds 16 bytes of serial number, its terminator included; the
// prefix leaves room for the four digits of the device's number.
constexpr size_t kMaxPrefix = 15 - 4;
constexpr char kPreload[] = "libumockdev-preload.so.0";

const char kUsage[] =
    "usage: mirel-emulate [--devices N] [--loopback] [--paced] [--serial PREFIX] [--] COMMAND [ARGUMENT...]\n"
    "\n"
    "Runs COMMAND on N emulated Mirel devices, which the library for real devices\n"
    "(libmirelusb.so.1) in it lists, opens and uses as if they were plugged in.\n"
    "\n"
    "  --devices N      how many devices, 1 to 100 (default 1)\n"
    "  --serial PREFIX  their serial numbers: PREFIX0001, PREFIX0002, ... (default MIREL);\n"
    "                   at most 11 printable ASCII characters\n"
    "  --loopback       the devices send back every byte the program writes\n"
    "  --paced          bytes cross each device's serial line at the baud rate the program\n"
    "                   sets (otherwise at once)\n"
    "  -h, --help       this text\n"
    "\n"
    "Exit status: the command's own (128+N when signal N ended it); 2 for a mistake on\n"
    "the command line, 125 when the devices could not be emulated, 126 when COMMAND\n"
    "cannot be run, 127 when it is not found.\n";

struct Settings {
  unsigned devices = 1;
  std::string prefix = "MIREL";
  bool loopback = false;
  bool paced = false;
  std::vector<char*> command;  // null-terminated
};

int UsageError(const std::string& what) {
  std::fprintf(stderr, "mirel-emulate: %s\n%s", what.c_str(), kUsage);
  return kExitUsage;
}

bool PrintableAscii(const std::string& text) {
  for (char c : text)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

// The options up to the command; false with *error on a mistake. Options may be written
// --name value or --name=value; the first word that is not an option begins the command.
bool Parse(int argc, char** argv, Settings* settings, std::string* error, bool* help) {
  int i = 1;
  for (; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.empty() || word[0] != '-') break;
    std::string value;
    const size_t equals = word.find('=');
    const bool inlineValue = equals != std::string::npos;
    if (inlineValue) {
      value = word.substr(equals + 1);
      word.erase(equals);
    }
    auto takeValue = [&]() {
      if (inlineValue) return true;
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    if (word == "-h" || word == "--help") {
      *help = true;
      return true;
    }
    if (word == "--loopback" || word == "--paced") {
      (word == "--loopback" ? settings->loopback : settings->paced) = true;
      if (inlineValue) return *error = word + " takes no value", false;
    } else if (word == "--devices") {
      if (!takeValue()) return *error = "--devices needs a number", false;
      char* end = nullptr;
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || value[0] == '-' || n < 1 || n > kMaxDevices)
        return *error = "invalid value '" + value + "' for --devices: give 1 to 100", false;
      settings->devices = static_cast<unsigned>(n);
    } else if (word == "--serial") {
      if (!takeValue()) return *error = "--serial needs a prefix", false;
      if (value.size() > kMaxPrefix || !PrintableAscii(value))
        return *error = "invalid value '" + value + "' for --serial: give at most 11 printable ASCII characters", false;
      settings->prefix = value;
    } else {
      return *error = "unknown option " + word, false;
    }
  }
  if (i >= argc) return *error = "no COMMAND to run", false;
  settings->command.assign(argv + i, argv + argc);
  settings->command.push_back(nullptr);
  return true;
}

bool AddDevices(const Settings& settings) {
  for (unsigned n = 1; n <= settings.devices; ++n) {
    char serial[32];
    std::snprintf(serial, sizeof serial, "%s%04u", settings.prefix.c_str(), n);
    const int id = MirelSim_AddDevice(kMirelVendor, kMirelProduct, serial);
    if (id == 0) {
      std::fprintf(stderr, "mirel-emulate: device %s could not be emulated\n", serial);
      return false;
    }
    if ((settings.loopback && MirelSim_SetLoopback(id, 1) != 0) || (settings.paced && MirelSim_SetPacing(id, 1) != 0)) {
      std::fprintf(stderr, "mirel-emulate: device %s could not be set up\n", serial);
      return false;
    }
  }
  return true;
}

// The program's environment: the preload first in LD_PRELOAD, ahead of any the caller set.
void PutPreloadFirst() {
  const char* current = std::getenv("LD_PRELOAD");
  std::string preload = kPreload;
  if (current && *current) preload += std::string(":") + current;
  setenv("LD_PRELOAD", preload.c_str(), 1);
}

pid_t g_child = 0;

void PassOn(int signal) {
  if (g_child > 0) kill(g_child, signal);
}

// Starts the command and waits for it; its exit status, or the runner's own for a command that
// could not be started.
int Run(char** command) {
  // The child reports a failed exec through this pipe, which the exec closes otherwise.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    std::perror("mirel-emulate: pipe");
    return kExitFailed;
  }
  PutPreloadFirst();
  const pid_t child = fork();
  if (child < 0) {
    std::perror("mirel-emulate: fork");
    return kExitFailed;
  }
  if (child == 0) {
    close(report[0]);
    execvp(command[0], command);
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(kExitNotFound);
  }
  close(report[1]);
  g_child = child;
  // A terminal's Ctrl-C and Ctrl-\ reach the program directly (one process group); the
  // signals sent to this process alone are passed on.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  struct sigaction passOn {};
  passOn.sa_handler = PassOn;
  sigemptyset(&passOn.sa_mask);
  for (int s : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2}) sigaction(s, &passOn, nullptr);

  int error = 0;
  ssize_t got;
  while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof error)) {
    std::fprintf(stderr, "mirel-emulate: cannot run %s: %s\n", command[0], std::strerror(error));
    return error == ENOENT ? kExitNotFound : kExitNotExecutable;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::string error;
  bool help = false;
  if (!Parse(argc, argv, &settings, &error, &help)) return UsageError(error);
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!AddDevices(settings)) return kExitFailed;
  return Run(settings.command.data());
}
