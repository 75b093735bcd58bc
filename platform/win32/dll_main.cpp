// The entry point of MirelUsb.dll. Loading does nothing but turn off the thread attach and
// detach notifications; device handling is set up by the first call that needs it.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
