// SPDX-License-Identifier: MIT
/* A host that loads MirelUsb.dll at run time, lists the devices (which starts the detection
 * thread and its notification window), frees the library and then sends the window a device
 * change, as the system does when a device is plugged. The library stays loaded while its
 * threads run, so the window answers 1; a library unloaded under its thread would crash the
 * process here. Exits with 0 when the window answered and the library is still loaded. */
#include <windows.h>
#include <stdio.h>

typedef ULONG(WINAPI *ListFunction)(DWORD *);

/* The notification window of this process (message-only windows of other programs of the same
 * Wine server are visible too). */
static HWND OwnNotificationWindow(void) {
  HWND window = NULL;
  while ((window = FindWindowExW(HWND_MESSAGE, window, L"USBDeviceIOClass", NULL)) != NULL) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return window;
  }
  return NULL;
}

int main(void) {
  const WPARAM devicesChanged = 0x0007; /* DBT_DEVNODES_CHANGED: no record */
  HMODULE library = LoadLibraryW(L"MirelUsb.dll");
  ListFunction list;
  DWORD count = 0;
  HWND window;
  DWORD_PTR answer = 0;
  if (library == NULL) return fprintf(stderr, "LoadLibraryW error %lu\n", GetLastError()), 1;
  list = (ListFunction)(void (*)(void))GetProcAddress(library, "FT_CreateDeviceInfoList");
  if (list == NULL || list(&count) != 0) return fprintf(stderr, "FT_CreateDeviceInfoList failed\n"), 1;
  window = OwnNotificationWindow();
  if (window == NULL) return fprintf(stderr, "no notification window\n"), 1;
  if (!FreeLibrary(library)) return fprintf(stderr, "FreeLibrary error %lu\n", GetLastError()), 1;
  if (!SendMessageTimeoutW(window, WM_DEVICECHANGE, devicesChanged, 0, SMTO_ABORTIFHUNG, 10000, &answer) ||
      answer != 1)
    return fprintf(stderr, "the window did not answer the device change (%lu)\n", GetLastError()), 1;
  if (GetModuleHandleW(L"MirelUsb.dll") == NULL) return fprintf(stderr, "MirelUsb.dll was unloaded\n"), 1;
  printf("the library stayed loaded and its window answered\n");
  return 0;
}
