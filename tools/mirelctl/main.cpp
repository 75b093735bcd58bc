// SPDX-License-Identifier: MIT
// mirelctl: lists, watches, configures and exercises Mirel devices through the D2XX interface.
#include "commands.h"

int main(int argc, char** argv) { return RunMirelctl(argc, argv); }
