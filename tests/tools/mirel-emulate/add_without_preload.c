/* SPDX-License-Identifier: MIT */
/* A program that hosts the emulated devices without umockdev's preload: adding a device must
   fail, and say why, instead of adding one that the library would never see. */
#include <stdio.h>

#include "mirelsim.h"

int main(void) {
  const int id = MirelSim_AddDevice(0x0403, 0x8C70, "MIREL0001");
  printf("MirelSim_AddDevice answered %d\n", id);
  return id == 0 ? 0 : 1;
}
