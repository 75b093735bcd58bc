// SPDX-License-Identifier: MIT
// `mirelctl status` and `mirelctl purge`: what the device reports about its lines and queues,
// and emptying the queues. Neither changes the line settings.
#pragma once
#include "port.h"

// The modem status (CTS, DSR, RI, DCD) and line status bits by name, the queues and the latency
// timer, on standard output. Reports a failed call and returns false.
bool PrintPortState(const Port& port);
// Empties both queues and says how many received bytes that dropped. Reports a failed call and
// returns false.
bool PurgePort(const Port& port);
