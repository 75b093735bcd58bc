// SPDX-License-Identifier: MIT
#include "device_access.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "library.h"
#include "status.h"

#if !defined(_WIN32)
#include <dirent.h>
#include <unistd.h>
#endif

#if !defined(_WIN32)
namespace {

// The pairs the library serves without being asked: the device's own two.
const char* const kServedPairs[] = {"0403:8c70", "25e9:03e8"};

// The first word of a sysfs attribute file, or "" when there is none.
std::string Attribute(const std::string& device, const char* name) {
  // A file that cannot be opened leaves the stream failed, and the extraction then leaves the word
  // empty. For a present attribute, >> stops at the newline that ends it.
  std::ifstream file(device + "/" + name);
  std::string word;
  file >> word;
  return word;
}

// An exact comparison with lower-case pairs, so the caller lowers the hex digits first. The ":"
// made from two missing attributes matches neither pair.
bool IsServed(const std::string& pair) {
  for (const char* served : kServedPairs) {
    if (pair == served) return true;
  }
  return false;
}

bool MayReadAndWrite(const std::string& node) { return access(node.c_str(), R_OK | W_OK) == 0; }

}  // namespace
#endif

// The folders and the access test are parameters, so the search can run on a made-up tree;
// ExplainBlockedDevices passes the system's own.
std::vector<BlockedDevice> FindBlockedDevices(const std::string& sysfsDevices, const std::string& devRoot,
                                              bool (*mayOpen)(const std::string& node)) {
  std::vector<BlockedDevice> blocked;
#if !defined(_WIN32)
  DIR* folder = opendir(sysfsDevices.c_str());
  // A system without this folder gives an empty result, not an error.
  if (folder == nullptr) return blocked;
  while (const dirent* entry = readdir(folder)) {
    const std::string device = sysfsDevices + "/" + entry->d_name;
    // Interfaces ("1-1:1.0") and the folder's own entries have no vendor id.
    std::string pair = Attribute(device, "idVendor") + ":" + Attribute(device, "idProduct");
    // Brings the hex digits to the form of kServedPairs: "25E9:03E8" becomes "25e9:03e8". Digits
    // and the colon pass unchanged.
    for (char& c : pair) c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    if (!IsServed(pair)) continue;
    const int bus = std::atoi(Attribute(device, "busnum").c_str());
    const int address = std::atoi(Attribute(device, "devnum").c_str());
    char node[64];
    // Node names have at least three digits, filled with zeros: bus 1 and address 4 give
    // "/001/004", which follows devRoot.
    std::snprintf(node, sizeof node, "/%03d/%03d", bus, address);
    const std::string path = devRoot + node;
    if (!mayOpen(path)) blocked.push_back(BlockedDevice{pair, path});
  }
  closedir(folder);
#else
  (void)sysfsDevices;
  (void)devRoot;
  (void)mayOpen;
#endif
  return blocked;
}

void ExplainBlockedDevices() {
#if !defined(_WIN32)
  // The simulated bus has no device nodes, so rights to them cannot explain an empty list there.
  if (LoadedLibraryKind() != LibraryKind::Devices) return;
  const std::vector<BlockedDevice> blocked = FindBlockedDevices("/sys/bus/usb/devices", "/dev/bus/usb", MayReadAndWrite);
  for (const BlockedDevice& device : blocked) {
    ReportError("a device " + device.pair + " is plugged in, but this user may not open " + device.node);
  }
  // The advice is the same for each device, so it comes once, after all of them are named.
  if (!blocked.empty()) {
    ReportError("the udev rule 70-mirelusb.rules, installed with the library in lib/udev/rules.d, gives the "
                "logged-in user access: install it (or one for your own pair), then plug the device in again");
  }
#endif
}

void HintWithoutDevices() {
  if (LoadedLibraryKind() != LibraryKind::Devices) return;
#if defined(_WIN32)
  ReportError("no device is listed: a plugged-in device needs the generic vendor driver bound to it; "
              "without hardware, mirelctl --simulate 2 list runs on the simulated bus");
#else
  std::string pairs;
  // Built from the table, so the message follows a change there; now it reads "0403:8c70 and
  // 25e9:03e8".
  for (const char* served : kServedPairs) pairs += (pairs.empty() ? "" : " and ") + std::string(served);
  ReportError("no device is listed: a plugged-in device whose node in /dev/bus/usb this user may not open is "
              "not listed (the udev rule 70-mirelusb.rules gives access; see man mirelctl), nor one of "
              "another vendor and product id than " + pairs + " unless the host registers it");
  ReportError("without hardware: mirelctl --simulate 2 list (the simulated bus), or mirel-emulate -- mirelctl "
              "list (emulated devices for the library for real devices)");
#endif
}
