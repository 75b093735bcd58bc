// SPDX-License-Identifier: MIT
/* Compiled as C (with -pedantic -Werror): the public headers must serve a C host unchanged. */
#include "header_c_check.h"

MirelCLayout MirelHeaderCheck_Layout(void) {
  /* The C compiler works out sizeof and offsetof here and the results leave as plain numbers, so
     the C++ side can set its own beside them and a difference in padding shows as two unequal
     values. */
  MirelCLayout layout;
  layout.node = sizeof(FT_DEVICE_LIST_INFO_NODE);
  layout.nodeSerialNumber = offsetof(FT_DEVICE_LIST_INFO_NODE, SerialNumber);
  layout.nodeDescription = offsetof(FT_DEVICE_LIST_INFO_NODE, Description);
  layout.nodeHandle = offsetof(FT_DEVICE_LIST_INFO_NODE, ftHandle);
  layout.programData = sizeof(FT_PROGRAM_DATA);
  layout.comstat = sizeof(FTCOMSTAT);
  layout.dcb = sizeof(FTDCB);
  layout.timeouts = sizeof(FTTIMEOUTS);
  return layout;
}

MirelCCalls MirelHeaderCheck_Calls(void) {
  FT_STATUS(WINAPI * getVersion)(LPDWORD) = FT_GetLibraryVersion;
  FT_STATUS(WINAPI * setDtr)(FT_HANDLE) = FT_SetDtr;
  FT_STATUS(WINAPI * clearRegister)(void) = MirelUsb_ClearRegister;
  FT_HANDLE(WINAPI * createFile)(LPCTSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                 HANDLE) = FT_W32_CreateFile;
  MirelCCalls calls;
  calls.version = 0;
  calls.versionStatus = getVersion(&calls.version);
  calls.setDtrStatus = setDtr(NULL);
  calls.clearRegisterStatus = clearRegister();
  calls.createFileGaveInvalidHandleValue =
      createFile("MIREL001", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                 FILE_ATTRIBUTE_NORMAL | FT_OPEN_BY_SERIAL_NUMBER, NULL) == INVALID_HANDLE_VALUE;
  return calls;
}
