// SPDX-License-Identifier: MIT
// mireldrv-install.exe: installs and starts the emulated driver in a Wine prefix, without an INF.
// It makes the root device ROOT\MIRELBUS\0000 served by the service mireldrv, creates the kernel
// service for system32\drivers\mireldrv.sys and starts it; the system then adds the driver's bus
// to the root device. It waits until the bus is there. Run again, it leaves what exists and starts
// the service if it is not running.
//
// The driver file is put in place from outside (scripts/with-emulated-driver copies it while the
// prefix is stopped): once installed, the system loads the driver as soon as the prefix starts,
// and a loaded driver's file cannot be replaced.
//
// It also drops what the system kept of the devices of earlier runs (each run numbers its devices
// from 1 again): the system looks through all of it at each arrival and each listing.
#include <windows.h>

#include <setupapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "control_device.h"

namespace {

// {4D36E97D-E325-11CE-BFC1-08002BE10318}: the class of system devices.
const GUID kSystemClass = {0x4D36E97D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

bool Failed(const char* step) {
  std::fprintf(stderr, "mireldrv-install: %s failed (error %lu)\n", step, GetLastError());
  return false;
}

bool SetMultiText(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, const std::wstring& text) {
  const std::wstring list = text + L'\0';  // the system's list form: each text, then one more NUL
  return SetupDiSetDeviceRegistryPropertyW(set, device, property, reinterpret_cast<const BYTE*>(list.c_str()),
                                           static_cast<DWORD>((list.size() + 1) * sizeof(wchar_t))) != FALSE;
}

bool MakeRootDevice() {
  HDEVINFO set = SetupDiCreateDeviceInfoList(&kSystemClass, nullptr);
  if (set == INVALID_HANDLE_VALUE) return Failed("SetupDiCreateDeviceInfoList");
  SP_DEVINFO_DATA device = {};
  device.cbSize = sizeof device;
  bool made = false;
  if (!SetupDiCreateDeviceInfoW(set, MIRELDRV_BUS_HARDWARE_ID L"\\0000", &kSystemClass, nullptr, nullptr, 0,
                                &device)) {
    made = GetLastError() == ERROR_DEVINST_ALREADY_EXISTS || Failed("SetupDiCreateDeviceInfo");
  } else {
    made = (SetMultiText(set, &device, SPDRP_HARDWAREID, MIRELDRV_BUS_HARDWARE_ID) ||
            Failed("setting the hardware id")) &&
           (SetMultiText(set, &device, SPDRP_SERVICE, MIRELDRV_SERVICE) || Failed("setting the service")) &&
           (SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &device) || Failed("DIF_REGISTERDEVICE"));
  }
  SetupDiDestroyDeviceInfoList(set);
  return made;
}

// The names of a key's subkeys.
std::vector<std::wstring> Subkeys(HKEY key) {
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = sizeof name / sizeof name[0];
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

// The devices of the driver's bus are the instances USB\VID_xxxx&PID_xxxx\simNNNN with the
// interfaces of the Mirel class. Run while none of them is plugged: the driver's host has not
// started.
void ForgetEarlierDevices() {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                 L"System\\CurrentControlSet\\Control\\DeviceClasses\\{71EB029C-F3B9-4DD0-AB79-4E5F98801074}");
  HKEY usb = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Enum\\USB", 0, KEY_ALL_ACCESS, &usb) !=
      ERROR_SUCCESS)
    return;
  for (const std::wstring& device : Subkeys(usb)) {
    HKEY instances = nullptr;
    if (RegOpenKeyExW(usb, device.c_str(), 0, KEY_ALL_ACCESS, &instances) != ERROR_SUCCESS) continue;
    for (const std::wstring& instance : Subkeys(instances))
      if (_wcsnicmp(instance.c_str(), L"sim", 3) == 0) RegDeleteTreeW(instances, instance.c_str());
    RegCloseKey(instances);
  }
  RegCloseKey(usb);
}

bool InstalledDriver(std::wstring* binary) {
  wchar_t system[MAX_PATH];
  if (!GetSystemDirectoryW(system, MAX_PATH)) return Failed("GetSystemDirectory");
  *binary = std::wstring(system) + L"\\drivers\\mireldrv.sys";
  return GetFileAttributesW(binary->c_str()) != INVALID_FILE_ATTRIBUTES || Failed("finding mireldrv.sys");
}

bool StartService(const std::wstring& binary) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return Failed("OpenSCManager");
  SC_HANDLE service = OpenServiceW(manager, MIRELDRV_SERVICE, SERVICE_ALL_ACCESS);
  if (!service)
    service = CreateServiceW(manager, MIRELDRV_SERVICE, MIRELDRV_SERVICE, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                             SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, binary.c_str(), nullptr, nullptr, nullptr,
                             nullptr, nullptr);
  bool started = service && (StartServiceW(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING);
  if (!started) Failed(service ? "StartService" : "CreateService");
  if (service) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return started;
}

// The bus is there when the control device answers a question about it.
bool AwaitBus() {
  for (int attempt = 0; attempt < 200; ++attempt) {
    HANDLE control = OpenControlDevice();
    if (control != INVALID_HANDLE_VALUE) {
      ULONG pending = 0;
      const bool answered = AskDriver(control, MirelDrvPnpPending, nullptr, 0, &pending, sizeof pending);
      CloseHandle(control);
      if (answered) return true;
    }
    Sleep(50);
  }
  return Failed("waiting for the bus");
}

}  // namespace

int wmain() {
  ForgetEarlierDevices();
  std::wstring binary;
  const bool installed = InstalledDriver(&binary) && MakeRootDevice() && StartService(binary) && AwaitBus();
  return installed ? 0 : 1;
}
