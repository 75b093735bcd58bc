// mirelctl: a host program of the D2XX interface for Mirel devices.
#include <cstdio>
#include <cstring>

#include "mirelusb.h"

namespace {

int PrintVersionAndDevices() {
  DWORD version = 0;
  FT_STATUS status = FT_GetLibraryVersion(&version);
  if (status != FT_OK) {
    std::fprintf(stderr, "mirelctl: FT_GetLibraryVersion failed with status %lu\n",
                 static_cast<unsigned long>(status));
    return 1;
  }
  std::printf("MirelUsb library version %lu.%lu.%lu\n", static_cast<unsigned long>((version >> 16) & 0xFF),
              static_cast<unsigned long>((version >> 8) & 0xFF), static_cast<unsigned long>(version & 0xFF));
  DWORD count = 0;
  status = FT_CreateDeviceInfoList(&count);
  if (status != FT_OK) {
    std::fprintf(stderr, "mirelctl: FT_CreateDeviceInfoList failed with status %lu\n",
                 static_cast<unsigned long>(status));
    return 1;
  }
  std::printf("%lu device(s) ready\n", static_cast<unsigned long>(count));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "demo") == 0 || std::strcmp(argv[1], "version") == 0) {
    return PrintVersionAndDevices();
  }
  std::fprintf(stderr, "usage: mirelctl [demo|version]\n");
  return 2;
}
