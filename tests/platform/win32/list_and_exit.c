// SPDX-License-Identifier: MIT
/* A host that lists the devices and returns from main at once: the process ends while the
 * library's detection thread watches and the threads that its subscription started run. The test
 * wine_list_and_exit runs it many times over; every run must end with status 0. */
#include <stdio.h>

#include "ftd2xx.h"

int main(void) {
  DWORD count = 0;
  const FT_STATUS status = FT_CreateDeviceInfoList(&count);
  if (status != FT_OK) {
    fprintf(stderr, "list_and_exit: FT_CreateDeviceInfoList gave status %lu\n", (unsigned long)status);
    return 1;
  }
  return 0;
}
